/*
 * Implements the connection class registry, the base connection and document locations. Registered
 * classes are kept in a map by class ID, and internal IDs in a sorted, case-insensitive list that
 * IsInternalClassID searches. A TDocumentLocation joins a class ID, a base address and a local
 * path. It converts to and from semicolon-separated text and compares without case, ignoring the
 * base address for internal classes. A connection's usages are clipped to what its class supports,
 * and the recycle bin is switched off when Kalor is not among them.
 */
#include "Tk_Storage.Types.h"

#include <map>

#include "lib/Common/Common.SysUtils.h"
#include "platform/Platform.Locale.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.StringList.h"

namespace Tk_Storage::Types {

using namespace Rtl::Rtti;
using Common::Attributes::TDisplayName;
using Common::Attributes::TNotSerializeAttribute;

namespace {

// The registry's collections, made on first use (before any class registers).
std::map<std::string, const TConnectionClass*>& Classes() {
  // Sorted by class ID and case-sensitive. Registering the same ID again replaces the earlier
  // class.
  static std::map<std::string, const TConnectionClass*> classes;
  return classes;
}

Rtl::TStringList& InternalIDs() {
  static Rtl::TStringList& ids = [] () -> Rtl::TStringList& {
    static Rtl::TStringList l;
    // Unlike the class map, this list ignores case and keeps an ID registered twice only once.
    l.SetSorted(true);
    l.SetDuplicates(Rtl::dupIgnore);
    l.SetCaseSensitive(false);
    return l;
  }();
  return ids;
}

std::string WithBackslash(const std::string& s) { return !s.empty() && s.back() == '\\' ? s : s + '\\'; }

// An item that needs quotes: blanks and control characters, quotes, semicolons.
bool NeedsQuotes(const std::string& s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c == '"' || c == ';') return true;
  return false;
}

}  // namespace

// False when the class carries no such attribute.
bool TConnectionClass::LoginDlgRequired() const { return TLoginDlgRequiredAttribute::GetValue(&Info(), false); }

std::string TConnectionClass::DisplayName() const {
  // Asserts that the class has a non-blank display name.
  std::string name = TDisplayName::GetValue(&Info(), "");
  Rtl::Assert(!Rtl::Trim(name).empty(), "The connection class " + Info().Name + " has no display name");
  return name;
}

TDocumentLocation TDocumentLocation::Make(std::string connectionClassId, std::string baseAddress, std::string localPath) {
  return TDocumentLocation{std::move(connectionClassId), std::move(baseAddress), std::move(localPath)};
}

std::string TDocumentLocation::ToString() const {
  std::string text;
  for (const auto& [name, value] :
       {std::pair{"ConnectionClassId", &ConnectionClassId}, {"BaseAddress", &BaseAddress}, {"LocalPath", &LocalPath}}) {
    // Empty parts are left out. Given "TK.Files" and base "C:\My Docs", the result is
    // ConnectionClassId=TK.Files;"BaseAddress=C:\My Docs", with any inner quotes doubled.
    if (value->empty()) continue;
    std::string item = std::string(name) + "=" + *value;
    if (NeedsQuotes(item)) {
      std::string quoted = "\"";
      for (char c : item) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      item = quoted + "\"";
    }
    if (!text.empty()) text += ";";
    text += item;
  }
  return text;
}

TDocumentLocation TDocumentLocation::FromString(std::string_view s) {
  // Items are separated by semicolons and, outside quotes, by blanks and control characters.
  std::vector<std::string> items;
  std::string current;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Inside quotes a doubled quote gives one quote and a single quote closes the quoting, so the
    // output of ToString reads back unchanged.
    if (quoted) {
      if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
        current += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      // any records that a quote was seen, so a bare "" still yields an empty item.
      quoted = any = true;
    } else if (c == ';' || static_cast<unsigned char>(c) <= 0x20) {
      // Runs of separators yield no empty items unless a quote was seen.
      if (any || !current.empty()) items.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any || !current.empty()) items.push_back(current);
  TDocumentLocation location;
  for (const auto& item : items) {
    auto eq = item.find('=');
    // Items without '=' and unknown names are skipped. Names match without case, and a later
    // duplicate overwrites an earlier one.
    if (eq == std::string::npos) continue;
    std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    if (Rtl::AnsiSameText(name, "ConnectionClassId")) location.ConnectionClassId = value;
    else if (Rtl::AnsiSameText(name, "BaseAddress")) location.BaseAddress = value;
    else if (Rtl::AnsiSameText(name, "LocalPath")) location.LocalPath = value;
  }
  return location;
}

bool TDocumentLocation::IsEqual(const TDocumentLocation& other, bool asInternal) const {
  // The class ID and local path compare without case. So does the base address, ignoring one
  // trailing backslash, unless asInternal is set.
  return Rtl::AnsiSameText(ConnectionClassId, other.ConnectionClassId) && Rtl::AnsiSameText(LocalPath, other.LocalPath) &&
         (asInternal || Rtl::AnsiSameText(WithBackslash(BaseAddress), WithBackslash(other.BaseAddress)));
}

bool operator==(const TDocumentLocation& a, const TDocumentLocation& b) {
  // Internal classes have a single connection, so their base address is not compared.
  return a.IsEqual(b, TConnectionsFactory::IsInternalClassID(a.ConnectionClassId));
}

std::string TDocumentLocation::FullPath() const {
  // Either part being empty returns the other. "C:\a" with "b" and "C:\a\" with "\b" both give
  // "C:\a\b".
  if (BaseAddress.empty()) return LocalPath;
  if (LocalPath.empty()) return BaseAddress;
  bool baseEnds = BaseAddress.back() == '\\', localStarts = LocalPath.front() == '\\';
  if (baseEnds && localStarts) return BaseAddress + LocalPath.substr(1);
  if (baseEnds || localStarts) return BaseAddress + LocalPath;
  return BaseAddress + "\\" + LocalPath;
}

// Each connection gets a new GUID string as its instance ID and starts with Kalor as its only
// usage.
TConnection::TConnection() : FInstanceUID(Common::SysUtils::NewGUIDString(false)) { SetUsages({TStorageKind::Kalor}); }

TStorageKinds TConnection::GetUsages() const {
  // Clipped on reading: a stored set of all kinds reads back as just Kalor for a class that
  // supports only Kalor.
  return TStorageKinds::FromBits(Class().SupportedKinds().Bits() & FUsages.Bits());
}

void TConnection::SetUsages(TStorageKinds value) {
  // The requested set is stored unclipped. Only the recycle-bin flag is forced off.
  FUsages = value;
  if (!value.Contains(TStorageKind::Kalor)) FUseRecycleBin = false;
}

TDocumentLocation TConnection::Location() const { return TDocumentLocation::Make(ClassID(), GetAddress(), ""); }

const TClassInfo& TConnection::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TConnection>("TConnection", &ObjectClassInfo())
          .Field("ExceptionClass", &TConnection::FExceptionClass, TVisibility::Public,
                 {std::make_shared<TNotSerializeAttribute>()})
          .Field("ExceptionMessage", &TConnection::FExceptionMessage, TVisibility::Public,
                 {std::make_shared<TNotSerializeAttribute>()})
          .ReadOnly("Connected", &TConnection::GetConnected, TVisibility::Public)
          .Field("InstanceUID", &TConnection::FInstanceUID, TVisibility::Public)
          .ReadOnly("Address", &TConnection::GetAddress, TVisibility::Public)
          .Field("Caption", &TConnection::FCaption, TVisibility::Published, {std::make_shared<TDisplayName>("Название")})
          .Field("Description", &TConnection::FDescription, TVisibility::Published,
                 {std::make_shared<TDisplayName>("Примечание")})
          .Property("Usages", &TConnection::GetUsages, &TConnection::SetUsages)
          .Field("UseRecycleBin", &TConnection::FUseRecycleBin)
          .Build();
  return info;
}

const TClassInfo& TServerConnection::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TServerConnection>("TServerConnection", &TConnection::StaticClassInfo())
                                     .Property("Address", &TServerConnection::GetAddress, &TServerConnection::SetAddress)
                                     .Build();
  return info;
}

TConnectionsFactory::Exception TConnectionsFactory::Exception::ClassIDNotFound(const std::string& classID) {
  return Exception(Rtl::Format("Класс источника данных с идентификатором \"%s\" не зарегистрирован", {classID}));
}

void TConnectionsFactory::RegisterConnectionClass(const TConnectionClass& item) {
  Classes()[item.ClassID()] = &item;
  // Only internal classes go into the ID list that IsInternalClassID searches.
  if (item.IsInternal()) InternalIDs().Add(item.ClassID());
}

std::vector<const TConnectionClass*> TConnectionsFactory::ConnectionClasses() {
  std::vector<const TConnectionClass*> classes;
  // Returned in class-ID order.
  for (const auto& [id, cls] : Classes()) classes.push_back(cls);
  return classes;
}

const TConnectionClass* TConnectionsFactory::FindByClassID(const std::string& classID, bool raiseIfNotFound) {
  // The ID must match exactly, case included. A miss throws or returns null, as asked.
  auto found = Classes().find(classID);
  if (found != Classes().end()) return found->second;
  if (raiseIfNotFound) throw Exception::ClassIDNotFound(classID);
  return nullptr;
}

bool TConnectionsFactory::IsInternalClassID(const std::string& classID) {
  int index = 0;
  // Only whether the ID is found is used; the index is discarded.
  return InternalIDs().Find(classID, index);
}

}  // namespace Tk_Storage::Types
