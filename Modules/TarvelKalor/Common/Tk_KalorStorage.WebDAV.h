#pragma once
// Data sources on a WebDAV server: a read-only WebDAV folder and the vendor's web storage.
// Folders are listed with PROPFIND, documents and foreign files fetched with GET; every
// writing operation is refused.
#include <memory>
#include <optional>
#include <string>

#include "Tk_KalorStorage.Types.h"
#include "Tk_Storage.ConnectionPool.h"
#include "Tk_Storage.Types.h"

namespace Common::Net::WebDAV {
class TPropFindEntry;
}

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

class TWebDAVReadOnlyKalorStorage;

// An entry of a listing: its description (the decoded name), full URL (still encoded) and dates.
class TEntry : public virtual Types::IKalorStorageEntry {
public:
  TEntry(TWebDAVReadOnlyKalorStorage& storage, const Common::Net::WebDAV::TPropFindEntry& entry);
  TEntry(TWebDAVReadOnlyKalorStorage& storage, std::string url);

  std::string GetShortName() override { return FDescription; }
  std::string GetDescription() override { return FDescription; }
  void Rename(const std::string& newDescription) override;
  Rtl::TDateTime GetDateCreate() override { return FDateCreate; }
  Rtl::TDateTime GetDateChange() override { return FDateChange; }
  void Delete() override;
  void MoveTo(Types::IKalorStorageFolder& target) override;

  const std::string& Description() const { return FDescription; }
  const std::string& Url() const { return FUrl; }
  TWebDAVReadOnlyKalorStorage& Storage() const { return *FStorage; }

protected:
  [[noreturn]] void ReadOnly() const;
  // GET into the stream at its position, which is put back after.
  void Fetch(Rtl::TStream& data) const;

  std::string FDescription;
  std::string FUrl;
  TWebDAVReadOnlyKalorStorage* FStorage;
  Rtl::TDateTime FDateCreate = 0;
  Rtl::TDateTime FDateChange = 0;
};

class TFolder : public TEntry, public Types::IKalorStorageFolder {
public:
  using TEntry::TEntry;
  bool GetHasSubItems() override { return true; }
  Types::TFolderProperties GetProperies() override { return {}; }
  void SetProperties(const Types::TFolderProperties& value) override;
  std::shared_ptr<Types::IKalorStorageFolder> CreateFolder(const std::string& description) override;
  std::shared_ptr<Types::IKalorStorageDocument> CreateDocument(const std::string& description,
                                                               const Types::TTkDocCommonProperties& properties,
                                                               Rtl::TStream& data) override;
  std::shared_ptr<Types::IKalorStorageExternalDocument> CreateExternalDocument(const std::string& description,
                                                                               Rtl::TStream& data) override;
  // The members of the folder (the folder itself, which servers list too, left out).
  Types::TKalorStorageEntries LoadChildItems() override;
  std::shared_ptr<Types::IKalorStorageEntry> FindEntry(const std::string& shortPath) override;
};

class TDocument : public TEntry, public Types::IKalorStorageDocument, public std::enable_shared_from_this<TDocument> {
public:
  // The listing entry must not be a collection.
  TDocument(TWebDAVReadOnlyKalorStorage& storage, const Common::Net::WebDAV::TPropFindEntry& entry,
            Types::TKalorDocumentType docType);
  // The vendor's document-type property of a listing entry; none for a foreign file.
  static std::optional<Types::TKalorDocumentType> GetDocType(const Common::Net::WebDAV::TPropFindEntry& entry);

  // Only the type: nothing is read from the server.
  Types::TTkDocCommonProperties GetProperties() override;
  // Nothing is locked; a document the server does not have fails with ItemNotFound.
  std::shared_ptr<Types::IKalorStorageOpenedDocument> OpenAndLockData(Rtl::TStream& data) override;
  void ReadData(Rtl::TStream& data) override { Fetch(data); }
  Types::TKalorDocumentType DocType() const { return FDocType; }

private:
  Types::TKalorDocumentType FDocType;
};

class TExternalDocument : public TEntry, public Types::IKalorStorageExternalDocument {
public:
  using TEntry::TEntry;
  void ReadData(Rtl::TStream& data) override { Fetch(data); }
  // A read-only copy in the temporary folder, opened by the shell unless it is executable content.
  void Edit() override;
  // Where Edit puts the copy.
  std::string EditCopyPath() const;
};

class TWebDAVReadOnlyKalorStorage : public Types::TKalorStorageT<TWebDAVConnection> {
public:
  explicit TWebDAVReadOnlyKalorStorage(Tk_Storage::Types::TConnection& connection);
  int GetImageIndex(int kind) override;
  bool IsReadOnly() override { return true; }
  std::shared_ptr<Types::IKalorStorageFolder> GetRootFolder() override { return FRoot; }
  // A server reference as a full URL: an absolute one unchanged, else joined to the scheme,
  // host and port of the connection's address.
  std::string MakeAbsoluteUrl(const std::string& reference) const;
  // Also registers the connection class.
  static void RegisterSelf();

protected:
  TWebDAVReadOnlyKalorStorage(Tk_Storage::Types::TConnection& connection,
                              const Tk_Storage::Types::TConnectionClass& connectionClass);

private:
  std::shared_ptr<Types::IKalorStorageFolder> FRoot;
};

// The vendor's web storage: a read-only WebDAV storage of its own connection class.
class TTarvelKalorRuKalorStorage : public TWebDAVReadOnlyKalorStorage {
public:
  class TConnection : public TWebDAVConnection {
  public:
    const Tk_Storage::Types::TConnectionClass& Class() const override { return Tk_Storage::Types::ClassOf<TConnection>(); }
    static std::string ClassID() { return "TK.TarvelKalor.Ru.KalorDocs"; }
    static const Rtl::Rtti::TClassInfo& StaticClassInfo();
  };

  explicit TTarvelKalorRuKalorStorage(Tk_Storage::Types::TConnection& connection);
  static const Tk_Storage::Types::TConnectionClass& ConnectionClass() { return Tk_Storage::Types::ClassOf<TConnection>(); }
  static void RegisterSelf();

  // A new connection to the vendor's storage, captioned with its host, added to the pool
  // (which owns it).
  static TConnection* AddConnectionToPool(Tk_Storage::ConnectionPool::TConnectionsPool& pool);
};

// Start-up: the registry learns the vendor storage's connection class.
void RegisterUnit();

}  // namespace Tk_KalorStorage::WebDAV
