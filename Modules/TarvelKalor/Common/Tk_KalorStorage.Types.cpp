/*
 * Implements the shared storage pieces: folder properties kept as attributes on the root element
 * of a per-folder XML file, the storage error messages, the storage base constructor, a read-only
 * opened document, and a process-wide registry of storage classes. Register adds a storage class
 * together with its connection class. CreateStorage walks the registry in registration order and
 * builds the first storage whose connection class the connection inherits from. A class therefore
 * has to be registered before a storage for its connections can be created.
 */
#include "Tk_KalorStorage.Types.h"

#include <algorithm>

#include "lib/Common/Common.SysUtils.h"
#include "lib/Common/Common.XMLUtils.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Xml.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.Rtti.h"

namespace Tk_KalorStorage::Types {

using namespace Common::XMLUtils;

// --- folder properties ------------------------------------------------------------------

std::string FolderPropertiesFile(const std::string& folderPath) {
  // The path is built with '\\' first. On a platform with another delimiter, every backslash in
  // the result, including any inside folderPath, becomes '/'.
  std::string file = Common::SysUtils::CombinePath(folderPath, ".tkdata\\config.xml", '\\');
  // The file API of this platform takes its own delimiter.
  if (Platform::Folders::PathDelimiter() != '\\') std::replace(file.begin(), file.end(), '\\', '/');
  return file;
}

void TFolderProperties::Load(const std::string& folderPath) {
  Clear();
  const std::string file = FolderPropertiesFile(folderPath);
  // With no file there are no properties: the record stays cleared and no XML is read.
  if (!Platform::Files::FileExists(file)) return;
  IXMLDocument document = LoadXMLFile(file);
  IXMLNode root = document->DocumentElement();
  ObjName = GetAttrString(root, "ObjName", false);
  ConName = GetAttrString(root, "ConName", false);
  StgName = GetAttrString(root, "StgName", false);
  Comment = GetAttrString(root, "Comment", false);
  LocNum = GetAttrString(root, "LocNum", false);
  RegNum = GetAttrString(root, "RegNum", false);
}

void TFolderProperties::Save(const std::string& folderPath) const {
  const std::string file = FolderPropertiesFile(folderPath);
  IXMLDocument document;
  // An existing file is loaded and changed in place, so attributes and elements not written here
  // survive.
  if (Platform::Files::FileExists(file)) {
    document = LoadXMLFile(file);
  } else {
    document = Platform::Xml::TDocument::Create();
    document->SetVersion("1.0");
    // A new file gets a bare "KalorumFolder" root to carry the attributes.
    document->CreateDocumentElement("KalorumFolder");
  }
  IXMLNode root = document->DocumentElement();
  const std::pair<const char*, const std::string*> attributes[] = {{"ObjName", &ObjName}, {"ConName", &ConName},
                                                                   {"StgName", &StgName}, {"Comment", &Comment},
                                                                   {"LocNum", &LocNum},   {"RegNum", &RegNum}};
  // Each of the six attributes is removed and then written anew from the record.
  for (const auto& [name, value] : attributes) {
    root.RemoveAttribute(name);
    SetAttrString(root, name, *value);
  }
  // The ".tkdata" folder is created before writing; a failure there, or in the write itself,
  // raises the last OS error.
  if (!Platform::Files::ForceDirectories(Platform::Files::FolderOf(file))) Rtl::RaiseLastOSError();
  const std::string bytes = document->SaveToBytes(true);
  if (!Platform::Files::WriteFileAtomically(file, bytes)) Rtl::RaiseLastOSError();
}

// --- errors -----------------------------------------------------------------------------

EKalorStorageError EKalorStorageError::ItemNotFound() { return EKalorStorageError("Элемент не найден"); }
EKalorStorageError EKalorStorageError::ItemNotFound(const std::string& itemTitle) {
  return EKalorStorageError(Rtl::Format("Элемент \"%s\" не найден", {itemTitle}));
}
EKalorStorageError EKalorStorageError::DocumentIsLocked(const std::string& docTitle) {
  return EKalorStorageError(Rtl::Format("Документ \"%s\" уже открыт другим пользователем", {docTitle}));
}
EKalorStorageError EKalorStorageError::ItemIsReadOnly(const std::string& title) {
  return EKalorStorageError(Rtl::Format("Документ \"%s\" доступен только для чтения", {title}));
}
EKalorStorageFolderPropertiesNotSupported EKalorStorageError::FolderPropertiesNotSupported() {
  return EKalorStorageFolderPropertiesNotSupported("Свойства у папок не поддерживаются");
}

// --- storages -----------------------------------------------------------------------------

TKalorStorage::TKalorStorage(Tk_Storage::Types::TConnection& connection,
                             const Tk_Storage::Types::TConnectionClass& connectionClass)
    : FConnection(&connection), FExternalFileExts(std::make_unique<Rtl::TStringList>()) {
  // InheritsFrom lets a connection of a descendant class through as well as one of the exact
  // class.
  Rtl::Assert(connection.Class().Info().InheritsFrom(connectionClass.Info()),
              "The connection is not of the storage's connection class");
  FExternalFileExts->SetCaseSensitive(false);
  FExternalFileExts->SetDuplicates(Rtl::TDuplicates::dupIgnore);
  FExternalFileExts->SetSorted(true);
}

TKalorStorageReadOnlyOpenedDocument::TKalorStorageReadOnlyOpenedDocument(std::shared_ptr<IKalorStorageDocument> doc,
                                                                         std::string promt)
    : FDoc(std::move(doc)), FPromt(std::move(promt)) {
  // GetDocument hands FDoc out without checks, so an empty pointer is refused here.
  Rtl::Assert(FDoc != nullptr, "An opened document needs its document");
}

void TKalorStorageReadOnlyOpenedDocument::Save(const TTkDocCommonProperties&, Rtl::TStream&) {
  // Every save is refused with an exception, whatever the arguments.
  throw Rtl::Exception("Попытка сохранить ReadOnly документ");
}

// --- factory ------------------------------------------------------------------------------

namespace {
std::vector<const TKalorStorageClass*>& Registry() {
  // The registry is built on first use, so Register works whatever order the static initialisers
  // of other files run in.
  static std::vector<const TKalorStorageClass*> registry;
  return registry;
}
}  // namespace

TKalorStorageFactory::Exception TKalorStorageFactory::Exception::StorageClassNotFound(
    const Tk_Storage::Types::TConnection& connection) {
  return Exception(Rtl::Format("TKalorStorageClass for \"%s\" (class %s) not registered",
                               {connection.Caption(), connection.ClassName()}));
}

void TKalorStorageFactory::Register(const TKalorStorageClass& storageClass) {
  auto& registry = Registry();
  // Duplicates are found by address. ClassOf<S> returns one object per S, so registering the same
  // storage class twice throws.
  if (std::find(registry.begin(), registry.end(), &storageClass) != registry.end())
    throw Rtl::EDuplicateKey("Duplicates not allowed");
  registry.push_back(&storageClass);
  // The connection class is registered only after the storage class is accepted, so a duplicate
  // registers neither.
  Tk_Storage::Types::TConnectionsFactory::RegisterConnectionClass(*storageClass.ConnectionClass);
}

std::unique_ptr<TKalorStorage> TKalorStorageFactory::CreateStorage(Tk_Storage::Types::TConnection& connection) {
  // Registration order decides between matches: a class registered for an ancestor connection
  // class wins over one registered later for a descendant.
  for (const TKalorStorageClass* storageClass : Registry())
    if (connection.Class().Info().InheritsFrom(storageClass->ConnectionClass->Info()))
      return storageClass->Create(connection);
  // When nothing matches, the error names the connection's caption and class name.
  throw Exception::StorageClassNotFound(connection);
}

}  // namespace Tk_KalorStorage::Types
