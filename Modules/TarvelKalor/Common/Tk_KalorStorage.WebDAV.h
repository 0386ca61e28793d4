#pragma once
// Data sources on a WebDAV server: a read-only WebDAV folder and the vendor's web storage.
#include "Tk_Storage.ConnectionPool.h"
#include "Tk_Storage.Types.h"

namespace Tk_KalorStorage::WebDAV {

using Tk_Storage::Types::TStorageKinds;

class TWebDAVConnection : public Tk_Storage::Types::TServerConnection {
public:
  ~TWebDAVConnection() override { Disconnect(); }
  const Tk_Storage::Types::TConnectionClass& Class() const override {
    return Tk_Storage::Types::ClassOf<TWebDAVConnection>();
  }
  bool GetConnected() const override { return FConnected; }
  std::string GetAddress() const override { return FAddress; }
  void SetAddress(std::string value) override { FAddress = std::move(value); }
  // No server is asked: connecting only marks the connection.
  void Connect(const std::string&, const std::string&) override { FConnected = true; }
  void Disconnect() override { FConnected = false; }

  static std::string ClassID() { return "TK.WebDAV.ReadOnly"; }
  static TStorageKinds SupportedKinds() { return {Tk_Storage::Types::TStorageKind::Kalor}; }
  static const Rtl::Rtti::TClassInfo& StaticClassInfo();

  std::string FAddress;
  bool FConnected = false;
};

// The vendor's web storage.
class TTarvelKalorRuKalorStorage {
public:
  class TConnection : public TWebDAVConnection {
  public:
    const Tk_Storage::Types::TConnectionClass& Class() const override { return Tk_Storage::Types::ClassOf<TConnection>(); }
    static std::string ClassID() { return "TK.TarvelKalor.Ru.KalorDocs"; }
    static const Rtl::Rtti::TClassInfo& StaticClassInfo();
  };

  // A new connection to the vendor's storage, captioned with its host, added to the pool
  // (which owns it).
  static TConnection* AddConnectionToPool(Tk_Storage::ConnectionPool::TConnectionsPool& pool);
};

// Start-up: the registry learns the vendor storage's connection class.
void RegisterUnit();

}  // namespace Tk_KalorStorage::WebDAV
