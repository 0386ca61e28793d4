#pragma once
// What every document storage offers, wherever its data lives: folders, documents of known
// types and foreign files as entry interfaces, the storage base classes, the storage errors,
// folder properties with their file, and the factory that finds the storage class for a
// data-source connection.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Tk.Doc.Properties.h"
#include "Tk.Types.h"
#include "Tk_Storage.Types.h"
#include "lib/Common/Common.ExceptionEx.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.StringList.h"

namespace Tk_KalorStorage::Types {

using Tk::Doc::Properties::TTkDocCommonProperties;
using Tk::Types::TKalorDocumentType;

// The properties of a folder on disk, kept in "<folder>\.tkdata\config.xml".
struct TFolderProperties {
  std::string ObjName, ConName, StgName, Comment, RegNum, LocNum;

  void Clear() { *this = TFolderProperties{}; }
  // A missing file leaves the record empty; a damaged one fails in the XML loader.
  void Load(const std::string& folderPath);
  // Keeps the file's other attributes and elements; creates ".tkdata" when needed.
  void Save(const std::string& folderPath) const;
  friend bool operator==(const TFolderProperties&, const TFolderProperties&) = default;
};
// The file of a folder's properties.
std::string FolderPropertiesFile(const std::string& folderPath);

class IKalorStorageFolder;
class IKalorStorageDocument;
class IKalorStorageExternalDocument;
class IKalorStorageOpenedDocument;

class IKalorStorageEntry {
public:
  virtual ~IKalorStorageEntry() = default;
  virtual std::string GetShortName() = 0;
  virtual std::string GetDescription() = 0;
  // The writing operations; a read-only storage refuses each with ItemIsReadOnly.
  virtual void Rename(const std::string& newDescription) = 0;
  virtual Rtl::TDateTime GetDateCreate() = 0;
  virtual Rtl::TDateTime GetDateChange() = 0;
  virtual void Delete() = 0;
  virtual void MoveTo(IKalorStorageFolder& target) = 0;
};
using TKalorStorageEntries = std::vector<std::shared_ptr<IKalorStorageEntry>>;

class IKalorStorageFolder : public virtual IKalorStorageEntry {
public:
  virtual bool GetHasSubItems() = 0;
  virtual TFolderProperties GetProperies() = 0;
  virtual void SetProperties(const TFolderProperties& value) = 0;
  virtual std::shared_ptr<IKalorStorageFolder> CreateFolder(const std::string& description) = 0;
  virtual std::shared_ptr<IKalorStorageDocument> CreateDocument(const std::string& description,
                                                                const TTkDocCommonProperties& properties,
                                                                Rtl::TStream& data) = 0;
  virtual std::shared_ptr<IKalorStorageExternalDocument> CreateExternalDocument(const std::string& description,
                                                                                Rtl::TStream& data) = 0;
  // The folder's direct children.
  virtual TKalorStorageEntries LoadChildItems() = 0;
  virtual std::shared_ptr<IKalorStorageEntry> FindEntry(const std::string& shortPath) = 0;
};

class IKalorStorageDocument : public virtual IKalorStorageEntry {
public:
  virtual TTkDocCommonProperties GetProperties() = 0;
  // Writes the document's data into `data` and returns it opened.
  virtual std::shared_ptr<IKalorStorageOpenedDocument> OpenAndLockData(Rtl::TStream& data) = 0;
  virtual void ReadData(Rtl::TStream& data) = 0;
};

class IKalorStorageExternalDocument : public virtual IKalorStorageEntry {
public:
  virtual void ReadData(Rtl::TStream& data) = 0;
  // Opens the file for the user.
  virtual void Edit() = 0;
};

class IKalorStorageOpenedDocument {
public:
  virtual ~IKalorStorageOpenedDocument() = default;
  virtual std::shared_ptr<IKalorStorageDocument> GetDocument() = 0;
  virtual bool ReadOnly() = 0;
  virtual std::string ReadOnlyOpenPromt() = 0;
  virtual void Save(const TTkDocCommonProperties& properties, Rtl::TStream& data) = 0;
  virtual void Close() = 0;
};

class IKalorStorageReferense {
public:
  virtual ~IKalorStorageReferense() = default;
  virtual void ReferenceChanged() = 0;
};

class EKalorStorageFolderPropertiesNotSupported;

// Keeps the exception being handled when it is made as its inner exception (a 404 behind
// ItemNotFound).
class EKalorStorageError : public Common::ExceptionEx::ExceptionEx {
public:
  using Common::ExceptionEx::ExceptionEx::ExceptionEx;
  static EKalorStorageError ItemNotFound();
  static EKalorStorageError ItemNotFound(const std::string& itemTitle);
  static EKalorStorageError DocumentIsLocked(const std::string& docTitle);
  static EKalorStorageError ItemIsReadOnly(const std::string& title);
  // Made, not raised.
  static EKalorStorageFolderPropertiesNotSupported FolderPropertiesNotSupported();
};

class EKalorStorageFolderPropertiesNotSupported : public EKalorStorageError {
public:
  using EKalorStorageError::EKalorStorageError;
};

class TKalorStorage;

// A storage class: its connection class and how to make one for a connection.
struct TKalorStorageClass {
  std::string Name;
  const Tk_Storage::Types::TConnectionClass* ConnectionClass;
  std::function<std::unique_ptr<TKalorStorage>(Tk_Storage::Types::TConnection&)> Create;
};

class TKalorStorage : public Rtl::TObject, public IKalorStorageReferense {
public:
  // The connection must be of the class the storage serves (a programming error otherwise);
  // it is not owned and must outlive the storage.
  TKalorStorage(Tk_Storage::Types::TConnection& connection, const Tk_Storage::Types::TConnectionClass& connectionClass);

  Tk_Storage::Types::TConnection& Connection() const { return *FConnection; }
  std::string RootDisplayName() const { return FConnection->Caption(); }
  int RootImageIndex() { return GetImageIndex(0); }
  int RootLargeImageIndex() { return GetImageIndex(1); }
  int RootTileImageIndex() { return GetImageIndex(2); }
  // Sorted, letter case ignored, no duplicates.
  Rtl::TStringList& ExternalFileExts() { return *FExternalFileExts; }

  // 0 normal, 1 large, 2 tile.
  virtual int GetImageIndex(int kind) = 0;
  virtual bool IsReadOnly() { return false; }
  // The storage's top level.
  virtual TKalorStorageEntries LoadChildItems() = 0;
  virtual std::shared_ptr<IKalorStorageEntry> FindEntry(const std::string& shortPath) = 0;
  virtual std::shared_ptr<IKalorStorageFolder> CreateFolder(const std::string& description) = 0;
  virtual std::shared_ptr<IKalorStorageDocument> CreateDocument(const std::string& description,
                                                                const TTkDocCommonProperties& properties,
                                                                Rtl::TStream& data) = 0;
  virtual std::shared_ptr<IKalorStorageExternalDocument> CreateExternalDocument(const std::string& description,
                                                                                Rtl::TStream& data) = 0;
  void ReferenceChanged() override {}

private:
  Tk_Storage::Types::TConnection* FConnection;
  std::unique_ptr<Rtl::TStringList> FExternalFileExts;
};

// A storage over a root folder, for connections of class T: the top level is the root's.
template <class T>
class TKalorStorageT : public TKalorStorage {
public:
  explicit TKalorStorageT(Tk_Storage::Types::TConnection& connection)
      : TKalorStorage(connection, Tk_Storage::Types::ClassOf<T>()) {}
  // For a descendant that serves a descendant of T.
  TKalorStorageT(Tk_Storage::Types::TConnection& connection, const Tk_Storage::Types::TConnectionClass& connectionClass)
      : TKalorStorage(connection, connectionClass) {}
  static const Tk_Storage::Types::TConnectionClass& ConnectionClass() { return Tk_Storage::Types::ClassOf<T>(); }
  T& Connection() const { return dynamic_cast<T&>(TKalorStorage::Connection()); }

  virtual std::shared_ptr<IKalorStorageFolder> GetRootFolder() = 0;

  TKalorStorageEntries LoadChildItems() override { return GetRootFolder()->LoadChildItems(); }
  std::shared_ptr<IKalorStorageEntry> FindEntry(const std::string& shortPath) override {
    return GetRootFolder()->FindEntry(shortPath);
  }
  std::shared_ptr<IKalorStorageFolder> CreateFolder(const std::string& description) override {
    return GetRootFolder()->CreateFolder(description);
  }
  std::shared_ptr<IKalorStorageDocument> CreateDocument(const std::string& description,
                                                        const TTkDocCommonProperties& properties,
                                                        Rtl::TStream& data) override {
    return GetRootFolder()->CreateDocument(description, properties, data);
  }
  std::shared_ptr<IKalorStorageExternalDocument> CreateExternalDocument(const std::string& description,
                                                                        Rtl::TStream& data) override {
    return GetRootFolder()->CreateExternalDocument(description, data);
  }
};

// An opened document that cannot be saved.
class TKalorStorageReadOnlyOpenedDocument : public IKalorStorageOpenedDocument {
public:
  TKalorStorageReadOnlyOpenedDocument(std::shared_ptr<IKalorStorageDocument> doc, std::string promt);
  std::shared_ptr<IKalorStorageDocument> GetDocument() override { return FDoc; }
  bool ReadOnly() override { return true; }
  std::string ReadOnlyOpenPromt() override { return FPromt; }
  void Save(const TTkDocCommonProperties& properties, Rtl::TStream& data) override;
  void Close() override {}

private:
  std::shared_ptr<IKalorStorageDocument> FDoc;
  std::string FPromt;
};

class TKalorStorageFactory {
public:
  class Exception : public Rtl::Exception {
  public:
    using Rtl::Exception::Exception;
    static Exception StorageClassNotFound(const Tk_Storage::Types::TConnection& connection);
  };

  // EDuplicateKey for a class registered before; also registers its connection class.
  static void Register(const TKalorStorageClass& storageClass);
  // The first registered class whose connection class is the connection's or an ancestor.
  static std::unique_ptr<TKalorStorage> CreateStorage(Tk_Storage::Types::TConnection& connection);
  // The storage class S (which has a static ConnectionClass()).
  template <class S>
  static const TKalorStorageClass& ClassOf(const char* name) {
    static const TKalorStorageClass info{name, &S::ConnectionClass(), [](Tk_Storage::Types::TConnection& c) {
                                           return std::unique_ptr<TKalorStorage>(new S(c));
                                         }};
    return info;
  }
};

}  // namespace Tk_KalorStorage::Types
