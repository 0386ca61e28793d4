/*
 * Computes every folder and file location of the version 6 client from three roots: per-user
 * application data, machine-wide common data and the user's documents, the first two followed by
 * VersionFolder(). In portable mode all three roots collapse to the install folder. The user's
 * UserData.xml can redirect two machine-wide folders: LoadFolderOverrides fills a per-class
 * TFolderOverrides that LocalSetting and KalorProps consult, so it has to run before those paths
 * are read. The version 7 class reuses all of this through the virtual VersionFolder, Overrides
 * and RegistryKey. The file also builds text and XML reports on the autosave folder and the
 * installed databases.
 */
#include "SysInfo.Core.Kalor6.h"

#include "SysInfo.Core.CommonUtils.h"
#include "SysInfo.Core.Kalor7.h"
#include "lib/Common/Common.Config.h"
#include "lib/Common/Common.TKSimpleDBase64.h"
#include "lib/NBData/NBData.Region.Types.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Streams.h"
#include "rtl/Rtl.Text.h"
#include "lib/Common/Common.XMLUtils.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.IniFiles.h"

namespace SysInfo::Core::Kalor6 {

using namespace CommonUtils;
using Common::SysUtils::GetAppDataFolder;
using Common::SysUtils::GetCommonAppDataFolder;
using Common::SysUtils::GetMyDocumentsFolder;

namespace {

// Override storage for version 6 only; version 7 keeps its own copy, so the two classes'
// redirections never mix. Empty strings mean nothing is redirected.
TFolderOverrides gOverrides;

// Relative names are written with backslashes and converted to the platform delimiter here.
std::string R(const char* relative) { return NativeRelative(relative); }

}  // namespace

const TKalor6Information& TKalor6Information::Class() {
  static const TKalor6Information descriptor;
  return descriptor;
}

TFolderOverrides& TKalor6Information::Overrides() const { return gOverrides; }
std::string TKalor6Information::VersionFolder() const { return R("Tarvel\\TarvelKalor 6\\Client\\"); }

std::string TKalor6Information::RegistryKey() const { return Common::Config::Kalor6InstallerKey; }
std::string TKalor6Information::ApplicationDisplayName() const { return "Тарвел Калор Клиент"; }
std::string TKalor6Information::ApplicationExeName() const { return "Kalorum.exe"; }
std::string TKalor6Information::MutexName() const { return "TarvelKalor_client"; }
std::string TKalor6Information::PortableRelativePath() const { return R("Tarvel\\Tarvelkalor\\"); }
int TKalor6Information::MajorVersionDigit() const { return 6; }

// Installed mode appends "Client\" to the registry location, e.g. InstallLocation "D:\Apps" gives
// "D:\Apps\Client\"; portable mode uses the executable's folder as it is.
std::string TKalor6Information::InstallFolder() const {
  std::string base = TCustomApplicationInformation::InstallFolder();
  return IsPortableMode() ? base : base + R("Client\\");
}

// The virtual VersionFolder makes this end in "Tarvel\TarvelKalor 7\Client\" for the version 7
// class.
std::string TKalor6Information::AppDataFolder() const {
  if (IsPortableMode()) return InstallFolder();
  return IncludeTrailingPathDelimiter(GetAppDataFolder()) + VersionFolder();
}

std::string TKalor6Information::CommonDataFolder() const {
  if (IsPortableMode()) return InstallFolder();
  return IncludeTrailingPathDelimiter(GetCommonAppDataFolder()) + VersionFolder();
}

// Empty until LoadFolderOverrides has found an existing folder.
std::string TKalor6Information::CustomLocalSetting() const { return Overrides().LocalSetting; }
std::string TKalor6Information::CustomKalorPropsFolder() const { return Overrides().KalorProps; }

std::string TKalor6Information::MyFolderRoot() const {
  if (IsPortableMode()) return InstallFolder();
  return IncludeTrailingPathDelimiter(GetMyDocumentsFolder()) + R("Тарвел-Калор\\");
}

std::string TKalor6Information::CommonSettingFolder() const { return AppDataFolder() + R("Settings\\"); }
std::string TKalor6Information::CommonSettingFilename() const { return CommonSettingFolder() + "CommonSetting.xml"; }
std::string TKalor6Information::ConnectionOptionsFilename() const { return CommonSettingFolder() + "Connections.xml"; }
std::string TKalor6Information::ElementsComparerSettingFilename() const { return CommonSettingFolder() + "ElementsComparer.xml"; }
std::string TKalor6Information::LoginHostSettingFilename() const { return CommonSettingFolder() + "LoginHost.xml"; }
std::string TKalor6Information::NbDataSearchParamSettingFilename() const { return CommonSettingFolder() + "NbDataSearchParam.xml"; }
std::string TKalor6Information::NBFavoriteListSettingFilename() const { return CommonSettingFolder() + "NbFavoriteList.xml"; }
std::string TKalor6Information::PriceTransferSettingFilename() const { return CommonSettingFolder() + "PriceTransfer.xml"; }
std::string TKalor6Information::RibbonSettingFilename() const { return CommonSettingFolder() + "Ribbon.xml"; }
std::string TKalor6Information::SessionSettingFilename() const { return CommonSettingFolder() + "SessionSetting.xml"; }
std::string TKalor6Information::UserDataFolderSettingFilename() const { return CommonSettingFolder() + "UserData.xml"; }
std::string TKalor6Information::AutoSaveFoder() const { return AppDataFolder() + R("Autosave\\"); }
std::string TKalor6Information::HistoryFolder() const { return AppDataFolder() + R("History\\"); }
std::string TKalor6Information::CreateHistoryFilename() const { return HistoryFolder() + "CreateHistory.xml"; }
std::string TKalor6Information::ExportHistoryFilename() const { return HistoryFolder() + "ExportHistory.xml"; }
std::string TKalor6Information::LocalHistorySettingFilename() const { return HistoryFolder() + "History.xml"; }
std::string TKalor6Information::RecentDocsSettingFilename() const { return HistoryFolder() + "RecentDocs.xml"; }

std::string TKalor6Information::NetworkIniPath() const {
  // The per-user copy follows the machine-wide one in the four server keys.
  std::string user = CommonSettingFolder() + "tnclient.ini";
  std::string root = RootNetworkIniPath();
  // No per-user copy yet: the machine-wide file is copied whole.
  if (!Platform::Files::FileExists(user)) {
    Platform::Files::CopyFileReplacing(root, user);
  } else if (Platform::Files::FileExists(root)) {
    for (const char* key : {"ip_name", "port", "message_port", "bc_addr"}) {
      if (Platform::IniFiles::ReadString(user, "server", key, "") != Platform::IniFiles::ReadString(root, "server", key, "")) {
        Platform::Files::CopyFileReplacing(root, user);
        break;
      }
    }
  }
  // The per-user path is returned whether or not a copy was made.
  return user;
}

std::string TKalor6Information::UnderCommonData(const char* relative) const {
  // CommonDataFolder already ends in a delimiter in both modes, and IncludeTrailingPathDelimiter
  // leaves it unchanged.
  return IncludeTrailingPathDelimiter(CommonDataFolder()) + R(relative);
}

std::string TKalor6Information::DBaseFolder() const { return UnderCommonData("Data\\"); }
// The same folder as DBaseFolder, so the write probe and the database listing look at one place.
std::string TKalor6Information::NormBasesFolder() const { return DBaseFolder(); }
std::string TKalor6Information::NBCacheFolder() const { return UnderCommonData("NbCache\\"); }
std::string TKalor6Information::BootLogFolder() const { return CommonDataFolder() + R("BootLog\\"); }
std::string TKalor6Information::DefaultNewDocsFolder() const { return CommonDataFolder() + R("DefaultNewDocs\\"); }
std::string TKalor6Information::DocTemplatesFolder() const { return CommonDataFolder() + R("DocTemplates\\"); }
std::string TKalor6Information::ExpTemplatesFolder() const { return CommonDataFolder() + R("ExpTemplates\\"); }
std::string TKalor6Information::DefaultExpSettingFile() const { return ExpTemplatesFolder() + "ExpDefault.xml"; }
std::string TKalor6Information::TemplatesFolder() const { return CommonDataFolder() + R("Templates\\"); }
std::string TKalor6Information::TemplateItogFilename() const { return TemplatesFolder() + "Itog.xlt"; }
std::string TKalor6Information::UserParamFilename() const { return TemplatesFolder() + "Doc.ini"; }
std::string TKalor6Information::UserTemplatesFolder() const { return CommonDataFolder() + R("UserTemplates\\"); }
std::string TKalor6Information::RootNetworkIniPath() const { return CommonDataFolder() + "tnclient.ini"; }

std::string TKalor6Information::LocalSetting() const {
  std::string custom = CustomLocalSetting();
  // An override from UserData.xml wins; it already ends in a delimiter, so the file names below
  // append directly.
  return custom.empty() ? UnderCommonData("LocalSetting\\") : custom;
}

std::string TKalor6Information::CrossrkFileName() const { return LocalSetting() + "Crossrk.xml"; }
std::string TKalor6Information::OrgRootXMLFileName() const { return LocalSetting() + "DocOrgs.xml"; }
std::string TKalor6Information::SignRootXMLFileName() const { return LocalSetting() + "Signs.xml"; }
std::string TKalor6Information::SignTypesXMLFileName() const { return LocalSetting() + "Signtypes.xml"; }
std::string TKalor6Information::WintersFileName() const { return LocalSetting() + "Winters.xml"; }
std::string TKalor6Information::CodeReplacementsFileName() const { return LocalSetting() + "CodeReplacements.xml"; }

std::string TKalor6Information::KalorPropsFolder() const {
  std::string custom = CustomKalorPropsFolder();
  return custom.empty() ? UnderCommonData("KalorProps\\") : custom;
}

std::string TKalor6Information::MyDocuments() const { return MyFolderRoot() + R("Мои Калоры\\"); }
std::string TKalor6Information::MyDocTemplates() const { return MyFolderRoot() + R("Мои шаблоны\\"); }
std::string TKalor6Information::MyExpTemplates() const { return MyFolderRoot() + R("Мои формы\\"); }
std::string TKalor6Information::MyNBTemplatesFolder() const { return MyFolderRoot() + R("Мои базы\\"); }

// Each probe creates and deletes a file in the folder, so calling these writes to disk.
bool TKalor6Information::IsAppDataFolderHasWritePrivilege() const { return CheckFolderWritePrivilege(AppDataFolder()); }
bool TKalor6Information::IsNBCacheFolderHasWritePrivilege() const { return CheckFolderWritePrivilege(NBCacheFolder()); }
bool TKalor6Information::IsNBDataFolderHasWritePrivilege() const { return CheckFolderWritePrivilege(NormBasesFolder()); }

// Appends to text and counts only "*.tmp" entries; e.g. two files of 600 and 500 bytes give
// "файлов: 2" and, from 1100 / 1024, "размер: 1 Кбайт".
void TKalor6Information::GetAutoSaveFolderInfo(std::string& text) const {
  std::string folder = AutoSaveFoder();
  int64_t count = 0, size = 0;
  for (const auto& entry : Platform::Files::FindEntries(folder, "*.tmp")) {
    ++count;
    size += entry.Size;
  }
  text += "    Каталог автосохранения:\r\n";
  text += "      - путь: " + folder + "\r\n";
  text += "      - файлов: " + std::to_string(count) + "\r\n";
  text += "      - размер: " + FormatByteSize(size) + "\r\n";
}

namespace {

using NBData::Region::Types::TKalorPriceLevel;
using NBData::Region::Types::TNB_InfoStruct;

// The description item of a database.
TNB_InfoStruct ReadInfo(const std::string& path) {
  Rtl::TMemoryStream stream;
  // Fills the memory stream with the item named "Info" from the database file.
  Common::TKSimpleDBase64::TTKSimpleDBaseReader64::FastGetItemData(path, "Info", stream);
  // Writing leaves the position at the end; without this rewind LoadFromStream would start past
  // the data.
  stream.SetPosition(0);
  TNB_InfoStruct info;
  info.LoadFromStream(stream);
  return info;
}

// Names were read in the system code page; they are Windows-1251 text.
std::string Win1251Name(const std::string& name) {
  return Common::SysUtils::GetWin1251Encoding().GetString(Rtl::Utf8ToBytes(name, Rtl::AnsiCodePage()));
}

// The price level is the year field of the database code.
TKalorPriceLevel Level(const TNB_InfoStruct& info) { return info.Code.Year; }

}  // namespace

// Every entry begins with CR LF, so the text ends without a trailing break; with no databases a
// single "Отсутствуют" line is added instead.
void TKalor6Information::GetModulesState(std::string& text) const {
  text += "    Список доступных баз:";
  auto files = Common::SysUtils::FindFilesToList(DBaseFolder(), "*.tkd5", true);
  if (files->Count() == 0) {
    text += "\r\n      - Отсутствуют";
    return;
  }
  for (int i = 0; i < files->Count(); ++i) {
    const std::string& path = (*files)[i];
    TNB_InfoStruct info = ReadInfo(path);
    // Levels other than the two known ones are reported as an unknown type rather than rejected.
    const char* kind = Level(info) == TKalorPriceLevel::spl1984   ? "1984 года"
                       : Level(info) == TKalorPriceLevel::spl2001 ? "2001 года"
                                                                   : "Неизвестный тип";
    text += "\r\n      - Путь: " + path;
    text += "\r\n        - Наименование: " + Win1251Name(info.RegionName);
    text += "\r\n        - Версия базы: " + std::to_string(info.ReleaseNumber);
    text += "\r\n        - Код базы: " + std::to_string(info.Code.IntDBCode());
    text += "\r\n        - Дата создания: " + Rtl::DateToStr(info.CreationDate);
    text += "\r\n        - Издатель: " + NBData::Region::Types::PublisherName(info.Publidher);
    text += "\r\n        - Тип базы: " + std::string(kind);
    text += "\r\n        - Округ: " + Win1251Name(info.DistrictName);
  }
}

void TKalor6Information::GetModulesState(Platform::Xml::TNode element) const {
  // The dbase element is appended even when no file is found, so it is then left empty.
  auto dbase = element.AppendElement("dbase");
  auto files = Common::SysUtils::FindFilesToList(DBaseFolder(), "*.tkd5", false);
  for (int i = 0; i < files->Count(); ++i) {
    const std::string& path = (*files)[i];
    TNB_InfoStruct info = ReadInfo(path);
    auto item = dbase.AppendElement("item");
    item.SetAttribute("path", path);
    item.SetAttribute("region", Win1251Name(info.RegionName));
    item.SetAttribute("version", std::to_string(info.ReleaseNumber));
    item.SetAttribute("code", std::to_string(info.Code.IntDBCode()));
    // Unlike the text form, the creation date here includes the time.
    item.SetAttribute("date", Rtl::DateTimeToStr(info.CreationDate));
    item.SetAttribute("publisher", NBData::Region::Types::PublisherName(info.Publidher));
    item.SetAttribute("year", Level(info) == TKalorPriceLevel::spl1984   ? "1984"
                              : Level(info) == TKalorPriceLevel::spl2001 ? "2001"
                                                                          : "unknown");
    item.SetAttribute("district", info.DistrictName);
  }
}

void TKalor6Information::LoadFolderOverrides() const {
  TFolderOverrides& overrides = Overrides();
  // Resetting first means a missing file, a wrong root element or an exception all leave both
  // overrides empty rather than holding earlier values.
  overrides = {};
  try {
    // The file lies under AppDataFolder, so its location depends on portable mode and on the
    // version folder of the calling class.
    std::string file = UserDataFolderSettingFilename();
    if (!Platform::Files::FileExists(file)) return;
    auto document = Common::XMLUtils::LoadXMLFile(file);
    auto root = document->DocumentElement();
    if (!root || root.Name() != "UserData") return;
    // An attribute counts only when it names an existing directory; it is stored with a trailing
    // delimiter so callers can append file names.
    auto folder = [&](const char* attribute) {
      std::string value = ReadAttributeText(root, attribute);
      return !value.empty() && Platform::Files::DirectoryExists(value) ? IncludeTrailingPathDelimiter(value) : std::string();
    };
    overrides.LocalSetting = folder("LocalSetting");
    overrides.KalorProps = folder("KalorProps");
  } catch (...) {
    // A damaged or unreadable file only means that nothing was moved.
    overrides = {};
  }
}

// LocalSetting and KalorProps then fall back to their folders under CommonDataFolder.
void TKalor6Information::ClearFolderOverrides() const { Overrides() = {}; }

void LoadAllFolderOverrides() {
  // The virtual Overrides and VersionFolder make each call read its own version's UserData.xml
  // into that version's own storage.
  TKalor6Information::Class().LoadFolderOverrides();
  Kalor7::TKalor7Information::Class().LoadFolderOverrides();
}

void ClearAllFolderOverrides() {
  TKalor6Information::Class().ClearFolderOverrides();
  Kalor7::TKalor7Information::Class().ClearFolderOverrides();
}

}  // namespace SysInfo::Core::Kalor6
