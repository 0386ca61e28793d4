/*
 * Keeps the pool's connections in the connections options file, and on a save touches only what
 * changed. A load reads each child of Connections into a stored section that remembers its name,
 * the connection made from it and a snapshot of what the pool would write for it. A save compares
 * fresh snapshots with these. It rewrites only the sections that differ, deletes those whose
 * connection has left the pool, and numbers new ones. Internal connections, one per internal class
 * known to the factory, are added on construction and on Clear and are never written. The template
 * location and the region info are each handled as a single section in the same way.
 */
#include "Tk_Storage.ConnectionPool.h"

#include <algorithm>
#include <cstdio>
#include <functional>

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

// Appends a backslash unless one is already there, so "C:\a" and "C:\a\" compare equal; an empty
// string becomes "\".
std::string WithBackslash(const std::string& s) { return !s.empty() && s.back() == '\\' ? s : s + '\\'; }

using Common::OptionsStorage::IOptionsWriter;
using Common::OptionsStorage::IOptionsWriterPtr;
using TValues = std::map<std::string, std::string>;
using TWrite = std::function<void(IOptionsWriter&)>;

// Takes down what a write would put into a section, without a file.
class TValueRecorder final : public IOptionsWriter {
public:
  TValueRecorder(TValues& values, std::string prefix) : FValues(values), FPrefix(std::move(prefix)) {}
  // Default arguments are ignored: every written value is recorded, whatever its default.
  void WriteInteger(const std::string& name, int32_t value, int32_t) override { Put(name, std::to_string(value)); }
  void WriteString(const std::string& name, const std::string& value, const std::string&) override { Put(name, value); }
  void WriteBool(const std::string& name, bool value) override { Put(name, value ? "1" : "0"); }
  void WriteFloat(const std::string& name, double value, double) override {
    char text[32];
    // %.17g gives enough digits for a double to read back exactly, so two snapshots differ only
    // when the values differ.
    std::snprintf(text, sizeof text, "%.17g", value);
    Put(name, text);
  }
  // Subsections become name prefixes: OpenSubkey("A") and then WriteString("B", ...) records the
  // key "A\B".
  IOptionsWriterPtr OpenSubkey(const std::string& name) override {
    return std::make_shared<TValueRecorder>(FValues, FPrefix + name + "\\");
  }
  // Deletes and saves do nothing, because the recorder only takes down writes.
  void ClearSection() override {}
  void DeleteValue(const std::string&) override {}
  void DeleteSubkey(const std::string&) override {}
  void Save() override {}

private:
  void Put(const std::string& name, std::string value) { FValues[FPrefix + name] = std::move(value); }
  TValues& FValues;
  std::string FPrefix;
};

// Runs the write against a recorder, giving the flat name-to-text map that saves compare.
TValues Snapshot(const TWrite& write) {
  TValues values;
  TValueRecorder recorder(values, "");
  write(recorder);
  return values;
}

// Brings a section that held `before` to what `write` gives: untouched when that is the same,
// else the values it wrote before are removed and written anew; values it never wrote stay.
TValues Update(IOptionsWriter& section, const TValues& before, const TWrite& write) {
  TValues after = Snapshot(write);
  // Equal snapshots leave the section alone, along with whatever else the file holds in it.
  if (after == before) return after;
  for (const auto& [name, value] : before) {
    // A plain name deletes its value. A name with a backslash came from a subsection, so its whole
    // first-level subkey goes: "Sub\X" deletes the subkey "Sub".
    auto cut = name.find('\\');
    if (cut == std::string::npos) section.DeleteValue(name);
    else section.DeleteSubkey(name.substr(0, cut));
  }
  // Written only after the old values are gone, so values the write no longer produces do not
  // linger.
  write(section);
  return after;
}

TWrite ConnectionWriter(const TConnection& c) {
  // The lambda holds the connection by reference, so it must be called while the connection lives.
  // The ClassID it writes is what LoadConnection reads to choose the class.
  return [&c](IOptionsWriter& section) {
    TOptionsSerializer::SerializeObject(section, c);
    section.WriteString("ClassID", c.ClassID(), "");
    section.WriteString("Caption", c.Caption(), "");
  };
}

TWrite LocationWriter(const TDocumentLocation& location) {
  return [&location](IOptionsWriter& section) {
    // Uses the same three names that LoadFromOptionsStorage reads from NBTemplateLocation.
    section.WriteString("ConnectionClassId", location.ConnectionClassId, "");
    section.WriteString("BaseAddress", location.BaseAddress, "");
    section.WriteString("LocalPath", location.LocalPath, "");
  };
}

TWrite RegionWriter(const TNBRegionInfo& region) {
  return [&region](IOptionsWriter& section) { TOptionsSerializer::SerializeObject(section, region); };
}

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

// Every new pool, including the temporary one a load builds, starts out holding the internal
// connections.
TConnectionsPool::TConnectionsPool() : FStoredRegionInfo(std::make_unique<TNBRegionInfo>()) { AddInternalConnections(); }

TConnectionsPool::~TConnectionsPool() = default;

// Non-owning pointers, valid only while the pool still holds each connection.
std::vector<TConnection*> TConnectionsPool::Connections() const {
  std::vector<TConnection*> list;
  for (const auto& c : FConnections) list.push_back(c.get());
  return list;
}

void TConnectionsPool::Clear() {
  // Marks the stored sections of the dropped connections as Removed so the next save deletes them.
  // Internal connections have no sections, so nothing changes for them.
  for (const auto& c : FConnections) ForgetStoredConnection(c.get());
  FConnections.clear();
  AddInternalConnections();
}

void TConnectionsPool::AddInternalConnections() {
  // The factory's classes come from a map, so internal connections are added in class-ID order,
  // each allowed every kind its class supports.
  for (const TConnectionClass* cls : TConnectionsFactory::ConnectionClasses()) {
    if (!cls->IsInternal()) continue;
    auto connection = cls->Create();
    connection->SetUsages(cls->SupportedKinds());
    FConnections.push_back(std::move(connection));
    AssignDefaultCaption(*FConnections.back());
  }
}

void TConnectionsPool::AssignDefaultCaption(TConnection& connection) const {
  // A caption that is already set is kept. An internal class takes its display name. Any other
  // class gets its display name and one more than the count of other pool connections of that
  // class, so with two already present the new one becomes "<name> 3".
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
  // Internal connections are made only by AddInternalConnections, so adding one from outside
  // throws.
  if (connection->Class().IsInternal()) throw Exception::CannotAddInternalConnection(connection->Class());
  AssignDefaultCaption(*connection);
  FConnections.push_back(std::move(connection));
}

void TConnectionsPool::DeleteConnection(TConnection* connection) {
  // A null pointer does nothing. Otherwise the erase destroys the connection, and the caller's
  // pointer must not be used afterwards.
  if (!connection) return;
  if (connection->Class().IsInternal()) throw Exception::CannotDeleteInternalConnection(*connection);
  ForgetStoredConnection(connection);
  FConnections.erase(std::remove_if(FConnections.begin(), FConnections.end(),
                                    [&](const auto& c) { return c.get() == connection; }),
                     FConnections.end());
}

void TConnectionsPool::ConnectionExchange(int index1, int index2) {
  // at() throws std::out_of_range for an index outside the list. Positions matter to a save, which
  // assigns loaded sections in pool order.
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
  // Returns the first connection with that class ID, in pool order, whatever its address.
  for (const auto& c : FConnections)
    if (c->ClassID() == classID) return c.get();
  return nullptr;
}

std::string TConnectionsPool::GetLocationDisplayName(const TDocumentLocation& location) const {
  // A found connection shows its caption and the local path. Otherwise the class ID and the full
  // path are shown.
  if (TConnection* c = FindConnection(location)) return Rtl::Format("%s: %s", {c->Caption(), location.LocalPath});
  return Rtl::Format("%s: %s", {location.ConnectionClassId, location.FullPath()});
}

void TConnectionsPool::ForgetStoredConnection(const TConnection* connection) {
  // Only the stored sections change; the connection list is left as it is.
  for (auto& section : FStoredSections)
    if (section.Connection == connection) {
      section.Connection = nullptr;
      section.Removed = true;
    }
}

void TConnectionsPool::LoadFromOptionsStorage(bool onlyNBTemplateLocation) {
  const std::string file = ConnectionsFile();
  FOptionsFileExists = Platform::Files::FileExists(file);
  // With no file, a full load resets the pool to its internal connections and forgets every stored
  // section and snapshot. FLoaded is still set.
  if (!FOptionsFileExists && !onlyNBTemplateLocation) {
    Clear();
    FStoredSections.clear();
    FStoredLocation.clear();
    FStoredRegion.clear();
    FLoaded = true;
    return;
  }
  auto reader = TOptionsStorageFactory::CreateReader(file);
  if (!onlyNBTemplateLocation) {
    // Read everything first, so that a failure leaves the pool as it was.
    TConnectionsPool loaded;
    auto connections = reader->OpenSubkey("Connections");
    for (const auto& name : connections->GetSubkeyNames()) loaded.LoadConnection(*connections->OpenSubkey(name), name);
    // The stored sections point at connection objects that move over with their unique_ptrs, so
    // the pointers stay valid. The pool's previous connections, internal ones included, are
    // destroyed here.
    FConnections = std::move(loaded.FConnections);
    FStoredSections = std::move(loaded.FStoredSections);
    FLoaded = true;
  }
  // The template location and the region are read in both modes.
  auto location = reader->OpenSubkey("NBTemplateLocation");
  FNBTemplateLocation = TDocumentLocation::Make(location->ReadString("ConnectionClassId", ""),
                                                location->ReadString("BaseAddress", ""),
                                                location->ReadString("LocalPath", ""));
  TOptionsSerializer::DeserializeObject(*reader->OpenSubkey("RegionInfo"), *FStoredRegionInfo);
  // Snapshots taken so that a save can tell whether either one changed.
  FStoredLocation = Snapshot(LocationWriter(FNBTemplateLocation));
  FStoredRegion = Snapshot(RegionWriter(*FStoredRegionInfo));
}

void TConnectionsPool::LoadConnection(Common::OptionsStorage::IOptionsReader& section, const std::string& name) {
  // Every section is recorded, even one of an unknown or internal class, so a save keeps its name
  // taken and leaves it in the file.
  FStoredSections.push_back({name});
  const TConnectionClass* cls = TConnectionsFactory::FindByClassID(section.ReadString("ClassID", ""), false);
  if (!cls || cls->IsInternal()) return;  // classes this program does not know are kept in the file only
  auto connection = cls->Create();
  TOptionsSerializer::DeserializeObject(section, *connection);
  FConnections.push_back(std::move(connection));
  AssignDefaultCaption(*FConnections.back());
  FStoredSections.back().Connection = FConnections.back().get();
  // The snapshot is what the pool would write right now, so a save rewrites this section only if
  // the connection has since changed.
  FStoredSections.back().Values = Snapshot(ConnectionWriter(*FConnections.back()));
}

void TConnectionsPool::SaveToOptionsStorage() {
  // A pool that was not loaded from the file has nothing to keep of it: the file is written anew.
  auto writer = TOptionsStorageFactory::CreateWriter(ConnectionsFile(), !FLoaded);
  auto connections = writer->OpenSubkey("Connections");
  std::vector<TStoredSection> saved;
  std::vector<const TStoredSection*> slots;  // sections of connections still in the pool, in file order
  for (const auto& section : FStoredSections) {
    // Sections of dropped connections are deleted from the file and forgotten. The rest,
    // unknown-class sections included, keep their names in saved with no connection yet.
    if (section.Removed) connections->DeleteSubkey(section.Name);
    else saved.push_back({section.Name});
    if (section.Connection) slots.push_back(&section);
  }
  auto isStored = [&](const TConnection* c) {
    return std::any_of(slots.begin(), slots.end(), [c](const TStoredSection* s) { return s->Connection == c; });
  };
  // The name is always found: slots holds only sections that were not removed, and each of those
  // went into saved.
  auto slotOf = [&](const std::string& name) -> TStoredSection& {
    return *std::find_if(saved.begin(), saved.end(), [&](const TStoredSection& s) { return s.Name == name; });
  };
  // Loaded connections fill their sections in the pool's order (an exchange swaps what two hold).
  std::size_t next = 0;
  for (const auto& c : FConnections) {
    if (c->Class().IsInternal() || !isStored(c.get())) continue;
    // The n-th stored connection in pool order takes the n-th slot in file order. If A came from
    // section X and B from Y and they were exchanged, B is written into X and A into Y, each
    // compared with the other's old values, so both are rewritten.
    const TStoredSection& slot = *slots[next++];
    TStoredSection& kept = slotOf(slot.Name);
    kept.Connection = c.get();
    kept.Values = Update(*connections->OpenSubkey(slot.Name), slot.Values, ConnectionWriter(*c));
  }
  // New connections get the first free running number.
  int counter = 0;
  for (const auto& c : FConnections) {
    if (c->Class().IsInternal() || isStored(c.get())) continue;
    std::string name;
    // The counter restarts on each save and skips names already in saved. With Connection_1 and
    // Connection_3 kept, new ones become Connection_2 and then Connection_4.
    do name = Rtl::Format("Connection_%d", {++counter});
    while (std::any_of(saved.begin(), saved.end(), [&](const TStoredSection& s) { return s.Name == name; }));
    saved.push_back({name, c.get(), false, Update(*connections->OpenSubkey(name), {}, ConnectionWriter(*c))});
  }
  // Without a load there is nothing to compare with, so both sections are written in full.
  TValues location = Update(*writer->OpenSubkey("NBTemplateLocation"), FLoaded ? FStoredLocation : TValues{},
                            LocationWriter(FNBTemplateLocation));
  TValues region = Update(*writer->OpenSubkey("RegionInfo"), FLoaded ? FStoredRegion : TValues{},
                          RegionWriter(*FStoredRegionInfo));
  writer->Save();
  // The pool takes on the new sections and snapshots only after Save returns. If writing throws,
  // they stay as the last load left them.
  FStoredSections = std::move(saved);
  FStoredLocation = std::move(location);
  FStoredRegion = std::move(region);
  FLoaded = true;
}

}  // namespace Tk_Storage::ConnectionPool
