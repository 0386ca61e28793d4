#pragma once
// The folder tree and option files of the client of major version 6.
#include <string>

#include "SysInfo.Core.Application.h"
#include "platform/Platform.Xml.h"

namespace SysInfo::Core::Kalor6 {

// Folders that a user's "UserData.xml" may move elsewhere (empty: not moved).
struct TFolderOverrides {
  std::string LocalSetting;
  std::string KalorProps;
};

class TKalor6Information : public Application::TCustomApplicationInformation {
public:
  static const TKalor6Information& Class();

  std::string RegistryKey() const override;
  std::string ApplicationDisplayName() const override;
  std::string ApplicationExeName() const override;
  std::string DBaseFolder() const override;
  std::string InstallFolder() const override;
  std::string MutexName() const override;
  std::string PortableRelativePath() const override;
  int MajorVersionDigit() const override;

  virtual std::string AppDataFolder() const;
  virtual std::string CustomLocalSetting() const;
  virtual std::string CommonDataFolder() const;
  virtual std::string CustomKalorPropsFolder() const;

  std::string MyFolderRoot() const;

  // Per-user, under AppDataFolder.
  std::string CommonSettingFolder() const;
  std::string CommonSettingFilename() const;
  std::string ConnectionOptionsFilename() const;
  std::string ElementsComparerSettingFilename() const;
  std::string LoginHostSettingFilename() const;
  std::string NbDataSearchParamSettingFilename() const;
  std::string NBFavoriteListSettingFilename() const;
  std::string PriceTransferSettingFilename() const;
  std::string RibbonSettingFilename() const;
  std::string SessionSettingFilename() const;
  std::string UserDataFolderSettingFilename() const;
  std::string NetworkIniPath() const;
  std::string AutoSaveFoder() const;
  std::string HistoryFolder() const;
  std::string CreateHistoryFilename() const;
  std::string ExportHistoryFilename() const;
  std::string LocalHistorySettingFilename() const;
  std::string RecentDocsSettingFilename() const;

  // Machine-wide, under CommonDataFolder.
  std::string NormBasesFolder() const;
  std::string NBCacheFolder() const;
  std::string BootLogFolder() const;
  std::string DefaultNewDocsFolder() const;
  std::string DocTemplatesFolder() const;
  std::string ExpTemplatesFolder() const;
  std::string DefaultExpSettingFile() const;
  std::string TemplatesFolder() const;
  std::string TemplateItogFilename() const;
  std::string UserParamFilename() const;
  std::string UserTemplatesFolder() const;
  std::string RootNetworkIniPath() const;
  std::string LocalSetting() const;
  std::string CrossrkFileName() const;
  std::string OrgRootXMLFileName() const;
  std::string SignRootXMLFileName() const;
  std::string SignTypesXMLFileName() const;
  std::string WintersFileName() const;
  std::string CodeReplacementsFileName() const;
  std::string KalorPropsFolder() const;

  // The user's documents, under MyFolderRoot.
  std::string MyDocuments() const;
  std::string MyDocTemplates() const;
  std::string MyExpTemplates() const;
  std::string MyNBTemplatesFolder() const;

  bool IsAppDataFolderHasWritePrivilege() const;
  bool IsNBCacheFolderHasWritePrivilege() const;
  bool IsNBDataFolderHasWritePrivilege() const;
  void GetAutoSaveFolderInfo(std::string& text) const;
  // The installed normative databases (every "*.tkd5" of the database folder and its
  // subfolders) described line by line; the XML form takes the folder itself only.
  void GetModulesState(std::string& text) const;
  void GetModulesState(Platform::Xml::TNode element) const;

  // Reads this class's "UserData.xml" into its overrides; any error leaves both empty.
  void LoadFolderOverrides() const;
  void ClearFolderOverrides() const;

protected:
  TKalor6Information() = default;
  virtual TFolderOverrides& Overrides() const;
  // The version's folder under an application-data root: "Tarvel\TarvelKalor 6\Client\".
  virtual std::string VersionFolder() const;
  std::string UnderCommonData(const char* relative) const;
};

// Start-up: the overrides of version 6, then of version 7. Shut-down: cleared.
void LoadAllFolderOverrides();
void ClearAllFolderOverrides();

}  // namespace SysInfo::Core::Kalor6
