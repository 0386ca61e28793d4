#include "Tk_Storage.ConnectionPool.h"

#include <algorithm>

#include "Tk_OptionsStorage.h"
#include "lib/Common/Common.OptionsStorage.Serializer.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Locale.h"
#include "rtl/Rtl.Format.h"
#include "sysinfo/SysInfo.Core.Kalor7.h"

namespace Tk_Storage::ConnectionPool {

using namespace Rtl::Rtti;
using Common::OptionsStorage::Serializer::TOptionsSerializer;
using Tk_OptionsStorage::TOptionsStorageFactory;
using Types::TConnectionsFactory;

namespace {

std::string ConnectionsFile() { return SysInfo::Core::Kalor7::TKalor7Information::Class().ConnectionOptionsFilename(); }

std::string WithBackslash(const std::string& s) { return !s.empty() && s.back() == '\\' ? s : s + '\\'; }

}  // namespace

const TClassInfo& TNBRegionInfo::StaticClassInfo() {
  static const TClassInfo info = TClassBuilder<TNBRegionInfo>("TNBRegionInfo", &ObjectClassInfo())
                                     .Field("Name", &TNBRegionInfo::FName, TVisibility::Public)
                                     .Field("ShortCode", &TNBRegionInfo::FShortCode, TVisibility::Public)
                                     .Field("Zone2001Name", &TNBRegionInfo::FZone2001Name, TVisibility::Public)
                                     .Field("Zone1984Name", &TNBRegionInfo::FZone1984Name, TVisibility::Public)
                                     .Build();
  return info;
}

TConnectionsPool::Exception TConnectionsPool::Exception::CannotDeleteInternalConnection(const TConnection& connection) {
  return Exception(Rtl::Format("Источник данных \"%s\" является встроенным, его нельзя удалять",
                               {connection.Class().DisplayName()}));
}

TConnectionsPool::Exception TConnectionsPool::Exception::CannotAddInternalConnection(const TConnectionClass& cls) {
  return Exception(
      Rtl::Format("Источник данных \"%s\" является встроенным, его нельзя добавить еше раз", {cls.DisplayName()}));
}

TConnectionsPool::Exception TConnectionsPool::Exception::ConnectionByClassNotFound(const TConnectionClass& cls) {
  return Exception(Rtl::Format("Источник данных  класса \"%s\" не найден", {cls.DisplayName()}));
}

TConnectionsPool::TConnectionsPool() : FStoredRegionInfo(std::make_unique<TNBRegionInfo>()) { AddInternalConnections(); }

TConnectionsPool::~TConnectionsPool() = default;

std::vector<TConnection*> TConnectionsPool::Connections() const {
  std::vector<TConnection*> list;
  for (const auto& c : FConnections) list.push_back(c.get());
  return list;
}

void TConnectionsPool::Clear() {
  FConnections.clear();
  AddInternalConnections();
}

void TConnectionsPool::AddInternalConnections() {
  for (const TConnectionClass* cls : TConnectionsFactory::ConnectionClasses()) {
    if (!cls->IsInternal()) continue;
    auto connection = cls->Create();
    connection->SetUsages(cls->SupportedKinds());
    FConnections.push_back(std::move(connection));
    AssignDefaultCaption(*FConnections.back());
  }
}

void TConnectionsPool::AssignDefaultCaption(TConnection& connection) const {
  if (!connection.Caption().empty()) return;
  const TConnectionClass& cls = connection.Class();
  if (cls.IsInternal()) {
    connection.SetCaption(cls.DisplayName());
    return;
  }
  int same = 0;
  for (const auto& other : FConnections)
    if (other.get() != &connection && &other->Class() == &cls) ++same;
  connection.SetCaption(Rtl::Format("%s %d", {cls.DisplayName(), same + 1}));
}

void TConnectionsPool::AddConnection(std::unique_ptr<TConnection> connection) {
  if (connection->Class().IsInternal()) throw Exception::CannotAddInternalConnection(connection->Class());
  AssignDefaultCaption(*connection);
  FConnections.push_back(std::move(connection));
}

void TConnectionsPool::DeleteConnection(TConnection* connection) {
  if (!connection) return;
  if (connection->Class().IsInternal()) throw Exception::CannotDeleteInternalConnection(*connection);
  FConnections.erase(std::remove_if(FConnections.begin(), FConnections.end(),
                                    [&](const auto& c) { return c.get() == connection; }),
                     FConnections.end());
}

void TConnectionsPool::ConnectionExchange(int index1, int index2) {
  std::swap(FConnections.at(static_cast<std::size_t>(index1)), FConnections.at(static_cast<std::size_t>(index2)));
}

TConnection* TConnectionsPool::FindConnection(const std::string& classID, const std::string& address) const {
  for (const auto& c : FConnections)
    if (c->ClassID() == classID &&
        (c->Class().IsInternal() ||
         Platform::Locale::CompareText(WithBackslash(c->GetAddress()), WithBackslash(address)) == 0))
      return c.get();
  return nullptr;
}

TConnection* TConnectionsPool::FindConnection(const TDocumentLocation& location) const {
  return FindConnection(location.ConnectionClassId, location.BaseAddress);
}

TConnection* TConnectionsPool::FindConnection(const std::string& classID) const {
  for (const auto& c : FConnections)
    if (c->ClassID() == classID) return c.get();
  return nullptr;
}

std::string TConnectionsPool::GetLocationDisplayName(const TDocumentLocation& location) const {
  if (TConnection* c = FindConnection(location)) return Rtl::Format("%s: %s", {c->Caption(), location.LocalPath});
  return Rtl::Format("%s: %s", {location.ConnectionClassId, location.FullPath()});
}

void TConnectionsPool::LoadFromOptionsStorage(bool onlyNBTemplateLocation) {
  const std::string file = ConnectionsFile();
  FOptionsFileExists = Platform::Files::FileExists(file);
  if (!FOptionsFileExists && !onlyNBTemplateLocation) {
    Clear();
    return;
  }
  auto reader = TOptionsStorageFactory::CreateReader(file);
  if (!onlyNBTemplateLocation) {
    // Read everything first, so that a failure leaves the pool as it was.
    TConnectionsPool loaded;
    auto connections = reader->OpenSubkey("Connections");
    for (const auto& name : connections->GetSubkeyNames()) loaded.LoadConnection(*connections->OpenSubkey(name));
    FConnections = std::move(loaded.FConnections);
  }
  auto location = reader->OpenSubkey("NBTemplateLocation");
  FNBTemplateLocation = TDocumentLocation::Make(location->ReadString("ConnectionClassId", ""),
                                                location->ReadString("BaseAddress", ""),
                                                location->ReadString("LocalPath", ""));
  TOptionsSerializer::DeserializeObject(*reader->OpenSubkey("RegionInfo"), *FStoredRegionInfo);
}

void TConnectionsPool::LoadConnection(Common::OptionsStorage::IOptionsReader& section) {
  const TConnectionClass* cls = TConnectionsFactory::FindByClassID(section.ReadString("ClassID", ""), false);
  if (!cls || cls->IsInternal()) return;  // classes this program does not know are skipped
  auto connection = cls->Create();
  TOptionsSerializer::DeserializeObject(section, *connection);
  FConnections.push_back(std::move(connection));
  AssignDefaultCaption(*FConnections.back());
}

void TConnectionsPool::SaveToOptionsStorage() {
  auto writer = TOptionsStorageFactory::CreateWriter(ConnectionsFile(), true);
  auto connections = writer->OpenSubkey("Connections");
  int counter = 0;
  for (const auto& c : FConnections) {
    if (c->Class().IsInternal()) continue;
    auto section = connections->OpenSubkey(Rtl::Format("Connection_%d", {++counter}));
    TOptionsSerializer::SerializeObject(*section, *c);
    section->WriteString("ClassID", c->ClassID(), "");
    section->WriteString("Caption", c->Caption(), "");
  }
  auto location = writer->OpenSubkey("NBTemplateLocation");
  location->WriteString("ConnectionClassId", FNBTemplateLocation.ConnectionClassId, "");
  location->WriteString("BaseAddress", FNBTemplateLocation.BaseAddress, "");
  location->WriteString("LocalPath", FNBTemplateLocation.LocalPath, "");
  TOptionsSerializer::SerializeObject(*writer->OpenSubkey("RegionInfo"), *FStoredRegionInfo);
  writer->Save();
}

}  // namespace Tk_Storage::ConnectionPool
