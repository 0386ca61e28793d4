#pragma once
// A folder on disk as a data source ("TK.Files").
#include "Tk_Storage.Types.h"

namespace Tk_Storage::FileSystemConnection {

using Types::TConnection;
using Types::TStorageKinds;

class TCustomFileSystemConnection : public TConnection {
public:
  ~TCustomFileSystemConnection() override { Disconnect(); }
  bool GetConnected() const override { return FConnected; }
  // Creates the folder with its missing parents; the system's error when that fails.
  void Connect(const std::string& login, const std::string& password) override;
  void Disconnect() override { FConnected = false; }
  static const Rtl::Rtti::TClassInfo& StaticClassInfo();

  bool FConnected = false;
};

class TFileSystemConnection : public TCustomFileSystemConnection {
public:
  const Types::TConnectionClass& Class() const override { return Types::ClassOf<TFileSystemConnection>(); }
  std::string GetAddress() const override { return FAddress; }
  void SetAddress(std::string value) { FAddress = std::move(value); }
  bool CanUseRecycleBin() const override { return GetUsages().Contains(Types::TStorageKind::Kalor); }

  static std::string ClassID() { return "TK.Files"; }
  static TStorageKinds SupportedKinds() { return Types::AllStorageKinds(); }
  static const Rtl::Rtti::TClassInfo& StaticClassInfo();

  std::string FAddress;
};

// Start-up: the registry learns the class.
void RegisterUnit();

}  // namespace Tk_Storage::FileSystemConnection
