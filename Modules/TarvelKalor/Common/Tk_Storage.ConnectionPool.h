#pragma once
// The client's list of data sources, kept in its connections file.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tk_Storage.Types.h"
#include "lib/Common/Common.OptionsStorage.h"

namespace Tk_Storage::ConnectionPool {

using Types::TConnection;
using Types::TConnectionClass;
using Types::TDocumentLocation;

// The region the client last worked with.
class TNBRegionInfo : public Rtl::TObject {
public:
  std::string FName = "Нет данных";
  int32_t FShortCode = -1;
  std::string FZone2001Name;
  std::string FZone1984Name;

  void Assign(const TNBRegionInfo& source) { *this = source; }
  static const Rtl::Rtti::TClassInfo& StaticClassInfo();
  const Rtl::Rtti::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TConnectionsPool : public Rtl::TObject {
public:
  class Exception : public Rtl::Exception {
  public:
    using Rtl::Exception::Exception;
    static Exception CannotDeleteInternalConnection(const TConnection& connection);
    static Exception CannotAddInternalConnection(const TConnectionClass& connectionClass);
    static Exception ConnectionByClassNotFound(const TConnectionClass& connectionClass);
  };

  TConnectionsPool();
  ~TConnectionsPool() override;

  std::vector<TConnection*> Connections() const;
  const TDocumentLocation& NBTemplateLocation() const { return FNBTemplateLocation; }
  void SetNBTemplateLocation(const TDocumentLocation& location) { FNBTemplateLocation = location; }
  bool OptionsFileExists() const { return FOptionsFileExists; }
  void SetOptionsFileExists(bool value) { FOptionsFileExists = value; }
  TNBRegionInfo& StoredRegionInfo() const { return *FStoredRegionInfo; }

  void Clear();
  void LoadFromOptionsStorage(bool onlyNBTemplateLocation);
  void SaveToOptionsStorage();
  // The pool owns the connection from then on.
  void AddConnection(std::unique_ptr<TConnection> connection);
  void DeleteConnection(TConnection* connection);
  void ConnectionExchange(int index1, int index2);
  TConnection* FindConnection(const std::string& classID, const std::string& address) const;
  TConnection* FindConnection(const TDocumentLocation& location) const;
  TConnection* FindConnection(const std::string& classID) const;
  std::string GetLocationDisplayName(const TDocumentLocation& location) const;

private:
  // What the pool would write for an object: value names (sub-sections as "name\\value") and texts.
  using TValues = std::map<std::string, std::string>;
  // A child section of "Connections" as the last load read it. A save changes only what changed
  // in the pool, so that the rest of the file (connections of classes this program does not
  // know, values it does not know, other content) stays as it was read.
  struct TStoredSection {
    std::string Name;
    const TConnection* Connection = nullptr;  // the connection loaded from it; none for an unknown class
    bool Removed = false;                     // its connection has left the pool
    TValues Values;                           // what the pool would write for it, as loaded
  };

  void AddInternalConnections();
  void AssignDefaultCaption(TConnection& connection) const;
  void LoadConnection(Common::OptionsStorage::IOptionsReader& section, const std::string& name);
  void ForgetStoredConnection(const TConnection* connection);

  std::vector<std::unique_ptr<TConnection>> FConnections;
  TDocumentLocation FNBTemplateLocation;
  bool FOptionsFileExists = false;
  std::unique_ptr<TNBRegionInfo> FStoredRegionInfo;
  bool FLoaded = false;  // the connections were loaded from the file, which a save then updates
  std::vector<TStoredSection> FStoredSections;
  TValues FStoredLocation;
  TValues FStoredRegion;
};

}  // namespace Tk_Storage::ConnectionPool
