// The storage side of the unit, apart from its connection classes so that a program that
// only adds a data source does not link the HTTP client.
#include "Tk_KalorStorage.WebDAV.h"

#include <cctype>

#include "lib/Common/Common.Config.h"
#include "lib/Common/Common.Net.WebDAV.h"
#include "lib/Common/Common.Net.WinInet.h"
#include "lib/Common/Common.Net.h"
#include "lib/Common/Common.SysUtils.h"
#include "lib/Common/Common.XMLUtils.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Shell.h"
#include "rtl/Rtl.Format.h"

namespace Tk_KalorStorage::WebDAV {

using Common::Net::WebDAV::TPropFindEntry;
using Types::EKalorStorageError;

// --- entries ----------------------------------------------------------------------------

TEntry::TEntry(TWebDAVReadOnlyKalorStorage& storage, const TPropFindEntry& entry)
    : FDescription(entry.EntryName()),
      FUrl(storage.MakeAbsoluteUrl(entry.Url())),
      FStorage(&storage),
      FDateCreate(entry.ChangeDate()),
      FDateChange(entry.ChangeDate()) {}

// Made from a bare URL, as the root folder is, with an empty description.
TEntry::TEntry(TWebDAVReadOnlyKalorStorage& storage, std::string url) : FUrl(std::move(url)), FStorage(&storage) {}

// Always throws, so the writing methods here and TFolder's creating methods end at this call
// without returning.
void TEntry::ReadOnly() const { throw EKalorStorageError::ItemIsReadOnly(FDescription); }
void TEntry::Rename(const std::string&) { ReadOnly(); }
void TEntry::Delete() { ReadOnly(); }
void TEntry::MoveTo(Types::IKalorStorageFolder&) { ReadOnly(); }

// Uses a new client on each call and downloads the whole resource at FUrl into data.
void TEntry::Fetch(Rtl::TStream& data) const {
  Common::Net::WinInet::TWinInetWebClient client;
  client.DownloadData(FUrl, data);
}

void TFolder::SetProperties(const Types::TFolderProperties&) { ReadOnly(); }
std::shared_ptr<Types::IKalorStorageFolder> TFolder::CreateFolder(const std::string&) { ReadOnly(); }
std::shared_ptr<Types::IKalorStorageDocument> TFolder::CreateDocument(const std::string&,
                                                                      const Types::TTkDocCommonProperties&,
                                                                      Rtl::TStream&) {
  ReadOnly();
}
std::shared_ptr<Types::IKalorStorageExternalDocument> TFolder::CreateExternalDocument(const std::string&,
                                                                                      Rtl::TStream&) {
  ReadOnly();
}

std::shared_ptr<Types::IKalorStorageEntry> TFolder::FindEntry(const std::string&) {
  throw Rtl::Exception("TFolder.FindEntry не реализовано");
}

namespace {

std::string ListingContext(const std::string& url) {
  // Credentials are removed before the address is put into an error message.
  std::string shown = Common::Net::WinInet::UrlWithoutCredentials(url);
  try {
    // Escapes are decoded for reading, so "%20" becomes a space; if decoding fails, the undecoded
    // address is kept.
    shown = Common::Net::PercentDecode(shown);
  } catch (const Rtl::EConvertError&) {
    // shown as it is
  }
  return "Ошибка получении дочерних элементов по ссылке\r\n" + shown + "\r\nТекст ошибки: ";
}

// The URL with the hex digits of its escapes in capitals: "%d0%a1" and "%D0%A1" are one
// address (servers write them in either case); everything else compares as written.
std::string SameEscapes(std::string url) {
  // The condition i + 2 < size keeps both hex digits inside the string. After a match, i skips
  // those digits, so "%d0%a1" becomes "%D0%A1".
  for (size_t i = 0; i + 2 < url.size(); ++i)
    if (url[i] == '%' && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      url[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(url[i + 1])));
      url[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(url[i + 2])));
      i += 2;
    }
  return url;
}

}  // namespace

// Lists the folder with one PROPFIND request and turns each returned entry, except the folder
// itself, into a folder, a document or an external file.
Types::TKalorStorageEntries TFolder::LoadChildItems() {
  std::unique_ptr<Common::Net::WebDAV::TPropFind> listing;
  try {
    listing = Common::Net::WebDAV::ExecutePropFind(FUrl);
  } catch (Common::Net::WinInet::EHttpStatusException& e) {
    e.SetMessage(ListingContext(FUrl) + e.Message());
    throw;
  } catch (Common::Net::WinInet::EWinInetException& e) {
    e.SetMessage(ListingContext(FUrl) + e.Message());
    throw;
  }
  // A listing always names the folder itself: an answer without a single entry is broken.
  if (listing->EntryCount() == 0)
    throw EKalorStorageError(ListingContext(FUrl) + "сервер не прислал ни одного элемента, даже самой папки");
  Types::TKalorStorageEntries children;
  const std::string self = SameEscapes(Common::SysUtils::TStringUtils::DropLastChar(FUrl, '/'));
  for (const auto& entry : listing->Entries()) {
    const std::string url = FStorage->MakeAbsoluteUrl(entry->Url());
    if (SameEscapes(Common::SysUtils::TStringUtils::DropLastChar(url, '/')) == self) continue;
    // Collections become folders. Other entries become documents when they carry a known type, and
    // external files otherwise.
    if (entry->IsContainer()) {
      children.push_back(std::make_shared<TFolder>(*FStorage, *entry));
    } else if (auto docType = TDocument::GetDocType(*entry)) {
      // Created through make_shared, which OpenAndLockData relies on when it calls
      // shared_from_this.
      children.push_back(std::make_shared<TDocument>(*FStorage, *entry, *docType));
    } else {
      children.push_back(std::make_shared<TExternalDocument>(*FStorage, *entry));
    }
  }
  return children;
}

TDocument::TDocument(TWebDAVReadOnlyKalorStorage& storage, const TPropFindEntry& entry,
                     Types::TKalorDocumentType docType)
    : TEntry(storage, entry), FDocType(docType) {
  Rtl::Assert(!entry.IsContainer(), "A document cannot be made from a collection");
}

std::optional<Types::TKalorDocumentType> TDocument::GetDocType(const TPropFindEntry& entry) {
  const std::string namespaces =
      std::string("xmlns:d=\"DAV:\" xmlns:kalor=\"") + Common::Config::KalorSchemaNamespace + "\"";
  // The type is the text of the kalor:KalorDocType property inside the entry's propstat, looked up
  // with the DAV: and Kalor schema prefixes bound.
  const auto node = Common::XMLUtils::SelectNode(entry.XML(), "d:propstat/d:prop/kalor:KalorDocType", namespaces);
  const std::string text = node ? Common::XMLUtils::GetNodeText(node, "") : std::string();
  // Missing or non-numeric text becomes -1, and any number outside 0..10 gives no type: "3" gives
  // sdtCennik, while "" or "11" give none.
  return Tk::Types::DocTypeFromInteger(Rtl::StrToIntDef(text, -1));
}

// The listing supplies only the type, so every other property stays at its default.
Types::TTkDocCommonProperties TDocument::GetProperties() { return Types::TTkDocCommonProperties::Create(FDocType); }

std::shared_ptr<Types::IKalorStorageOpenedDocument> TDocument::OpenAndLockData(Rtl::TStream& data) {
  try {
    // No lock is taken; the data is downloaded and the document comes back read-only with an empty
    // prompt. Only a 404 becomes ItemNotFound, and other HTTP statuses propagate unchanged.
    Fetch(data);
  } catch (const Common::Net::WinInet::EHttpStatusException& e) {
    if (e.StatusCode != 404) throw;
    throw EKalorStorageError::ItemNotFound(FDescription);
  }
  return std::make_shared<Types::TKalorStorageReadOnlyOpenedDocument>(shared_from_this(), "");
}

// Example: the description "a/b/c.xls" gives "c.xls" in the temporary folder. Documents with the
// same file name therefore share one copy, and a later Edit replaces the earlier one.
std::string TExternalDocument::EditCopyPath() const {
  // the last component only, so that the copy always lies in the temporary folder
  return Common::SysUtils::IncludeTrailingPathDelimiter(Common::SysUtils::GetTempFolder()) +
         Common::Net::ExtractUriFileName(FDescription);
}

void TExternalDocument::Edit() {
  const std::string target = EditCopyPath();
  // An earlier Edit left the copy read-only, so the flag is cleared before the file is removed; a
  // failed removal raises the last OS error.
  if (Platform::Files::FileExists(target)) {
    Platform::Files::SetReadOnly(target, false);
    if (!Platform::Files::RemoveFile(target)) Rtl::RaiseLastOSError();
  }
  Common::Net::WinInet::TWinInetWebClient client;
  client.DownloadData(FUrl, target);
  // The new copy is marked read-only and then opened through the shell, unless its content is
  // executable, in which case it is only downloaded.
  Platform::Files::SetReadOnly(target, true);
  if (!Platform::Shell::IsExecutableContent(target)) Platform::Shell::OpenDocument(target);
}

// --- storages ------------------------------------------------------------------------------

TWebDAVReadOnlyKalorStorage::TWebDAVReadOnlyKalorStorage(Tk_Storage::Types::TConnection& connection)
    : TWebDAVReadOnlyKalorStorage(connection, Tk_Storage::Types::ClassOf<TWebDAVConnection>()) {}

// FRoot is built after the base class, so Connection() already refers to the stored connection
// when the root address is read.
TWebDAVReadOnlyKalorStorage::TWebDAVReadOnlyKalorStorage(Tk_Storage::Types::TConnection& connection,
                                                         const Tk_Storage::Types::TConnectionClass& connectionClass)
    : TKalorStorageT<TWebDAVConnection>(connection, connectionClass),
      FRoot(std::make_shared<TFolder>(*this, Connection().GetAddress())) {}

// Kinds 0, 1 and 2 map to fixed image indices, and any other kind gives -1.
int TWebDAVReadOnlyKalorStorage::GetImageIndex(int kind) {
  switch (kind) {
    case 0:
      return 18;
    case 1:
      return 15;
    case 2:
      return 2;
    default:
      return -1;
  }
}

std::string TWebDAVReadOnlyKalorStorage::MakeAbsoluteUrl(const std::string& reference) const {
  auto startsWith = [&](std::string_view prefix) {
    return reference.size() >= prefix.size() && Rtl::AnsiSameText(reference.substr(0, prefix.size()), prefix);
  };
  if (startsWith("http://") || startsWith("https://")) return reference;
  Common::Net::TUri address(Connection().GetAddress());
  std::string server = address.ProtocolOrDefault("http") + "://" + address.Host;
  if (address.Port != 0) server += ":" + std::to_string(address.Port);
  return Common::SysUtils::CombinePaths({server, reference}, '/');
}

void TWebDAVReadOnlyKalorStorage::RegisterSelf() {
  // Calling this twice throws EDuplicateKey, because ClassOf returns the same object each time.
  Types::TKalorStorageFactory::Register(
      Types::TKalorStorageFactory::ClassOf<TWebDAVReadOnlyKalorStorage>("TWebDAVReadOnlyKalorStorage"));
}

// Passing ConnectionClass() makes the base constructor check the connection against the same class
// that ClassOf records for this storage.
TTarvelKalorRuKalorStorage::TTarvelKalorRuKalorStorage(Tk_Storage::Types::TConnection& connection)
    : TWebDAVReadOnlyKalorStorage(connection, ConnectionClass()) {}

void TTarvelKalorRuKalorStorage::RegisterSelf() {
  Types::TKalorStorageFactory::Register(
      Types::TKalorStorageFactory::ClassOf<TTarvelKalorRuKalorStorage>("TTarvelKalorRuKalorStorage"));
}

}  // namespace Tk_KalorStorage::WebDAV
