/*
 * Checks the client layout queries for versions 6 and 7 against a temporary client environment.
 * The covered answers are folder and file paths, portable mode, the install folder from the
 * installer key, version reading, running detection through a named mutex, user data overrides,
 * syncing of the network ini file, the autosave summary, the write probe, and the database listing
 * as text and as XML. Every fixture test starts with a fresh environment and an empty argument
 * list, so only what the test places there can change the answers. The plain CommonUtils tests
 * cover byte-size formatting and attribute reading.
 */
#include <gtest/gtest.h>

#include "support/ClientEnvironment.h"
#include "support/TestSupport.h"
#include "lib/Common/Common.Config.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Process.h"
#include "platform/Platform.Sync.h"
#include "sysinfo/SysInfo.Core.CommonUtils.h"
#include "sysinfo/SysInfo.Core.Kalor7.h"

using namespace SysInfo::Core;
using namespace TestSupport;
using Application::TCustomApplicationInformation;
using Kalor6::TKalor6Information;
using Kalor7::TKalor7Information;

namespace {

// Passes a relative path written with backslashes through CommonUtils::NativeRelative, so each
// expected path below is spelled once and compared with what the platform produces.
std::string N(std::string relative) { return CommonUtils::NativeRelative(std::move(relative)); }

class ClientLayout : public ::testing::Test {
protected:
  // Temporary client environment; its Root, AppData, CommonAppData and Documents are the bases of
  // every expected path.
  TClientEnvironment Env;
  // Replaces the command line with no arguments for the fixture's life, so a portable switch given
  // to the test run itself cannot change the folders.
  Platform::Process::ScopedCommandLineArgs Args{{}};
  // References to the shared instances from Class(); the tests change the environment between
  // calls and expect new answers, so nothing here is read once and kept.
  const TKalor6Information& K6 = TKalor6Information::Class();
  const TKalor7Information& K7 = TKalor7Information::Class();

  // Ends with a delimiter; InstallFolderFromTheUninstallEntry relies on this to check that the
  // delimiter is not doubled.
  std::string InstallRoot() const { return Join(Env.Root(), "Program Files") + Platform::Folders::PathDelimiter(); }
  // Points the version 7 installer key at the root and places an executable reporting `major`, so
  // a version mismatch can be produced with Install(6).
  void Install(int major) {
    Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, InstallRoot());
    TClientEnvironment::PutClientExecutable(InstallRoot() + N("Client\\Kalorum.exe"), major);
  }
};

TEST_F(ClientLayout, FoldersAndFilesPerVersion) {
  // The version digit appears only in the folder names under AppData and CommonAppData; the
  // documents root is the same for 6 and 7.
  EXPECT_EQ(K7.ConnectionOptionsFilename(), Env.AppData() + N("Tarvel\\TarvelKalor 7\\Client\\Settings\\Connections.xml"));
  EXPECT_EQ(K6.ConnectionOptionsFilename(), Env.AppData() + N("Tarvel\\TarvelKalor 6\\Client\\Settings\\Connections.xml"));
  EXPECT_EQ(K7.DBaseFolder(), Env.CommonAppData() + N("Tarvel\\TarvelKalor 7\\Client\\Data\\"));
  EXPECT_EQ(K7.NormBasesFolder(), K7.DBaseFolder());
  EXPECT_EQ(K7.CommonDataFolder(), Env.CommonAppData() + N("Tarvel\\TarvelKalor 7\\Client\\"));
  EXPECT_EQ(K7.CommonSettingFolder(), Env.AppData() + N("Tarvel\\TarvelKalor 7\\Client\\Settings\\"));
  EXPECT_EQ(K7.MyFolderRoot(), Env.Documents() + N("Тарвел-Калор\\"));
  EXPECT_EQ(K6.MyFolderRoot(), K7.MyFolderRoot());
  EXPECT_EQ(K7.MyDocuments(), Env.Documents() + N("Тарвел-Калор\\Мои Калоры\\"));
  EXPECT_EQ(K7.LocalSetting(), K7.CommonDataFolder() + N("LocalSetting\\"));
  // No delimiter is added because LocalSetting already ends with one.
  EXPECT_EQ(K7.CrossrkFileName(), K7.LocalSetting() + "Crossrk.xml");
  EXPECT_EQ(K7.TemplateItogFilename(), K7.CommonDataFolder() + N("Templates\\Itog.xlt"));
  EXPECT_EQ(K7.RecentDocsSettingFilename(), K7.AppDataFolder() + N("History\\RecentDocs.xml"));
  EXPECT_EQ(K7.RootNetworkIniPath(), K7.CommonDataFolder() + "tnclient.ini");
  EXPECT_EQ(K7.ApplicationExeName(), "Kalorum.exe");
  EXPECT_EQ(K7.MutexName(), "TarvelKalor_client");
  EXPECT_EQ(K7.ApplicationDisplayName(), "Тарвел Калор Клиент");
  EXPECT_EQ(K7.MajorVersionDigit(), 7);
  EXPECT_EQ(K6.MajorVersionDigit(), 6);
}

TEST_F(ClientLayout, PortableModeUsesTheProgramsOwnFolder) {
  std::string exeFolder = Join(Env.Root(), "medium") + Platform::Folders::PathDelimiter();
  Platform::Process::ScopedExecutablePath exe(exeFolder + "Zemblo.exe");
  // A recognised switch is matched whatever its case and with either '-' or '/' as the prefix.
  for (const char* sw : {"-portable", "/PORTABLE", "-Portable"}) {
    Platform::Process::ScopedCommandLineArgs args({"x", sw});
    EXPECT_TRUE(CommonUtils::IsPortableMode()) << sw;
    // In portable mode every folder below collapses to the executable's folder; only
    // CommonSettingFolder adds a Settings subfolder.
    EXPECT_EQ(K7.InstallFolder(), exeFolder);
    EXPECT_EQ(K7.AppDataFolder(), exeFolder);
    EXPECT_EQ(K7.CommonDataFolder(), exeFolder);
    EXPECT_EQ(K7.MyFolderRoot(), exeFolder);
    EXPECT_EQ(K7.CommonSettingFolder(), exeFolder + N("Settings\\"));
  }
  // The word must follow exactly one prefix character: no prefix, a doubled dash, a longer word or
  // a lone prefix do not count.
  for (const char* sw : {"portable", "--portable", "-portablex", "-", "/"}) {
    Platform::Process::ScopedCommandLineArgs args({sw});
    EXPECT_FALSE(CommonUtils::IsPortableMode()) << sw;
  }
}

TEST_F(ClientLayout, InstallFolderFromTheUninstallEntry) {
  const char d = Platform::Folders::PathDelimiter();
  // Without an entry the folder is the bare delimiter: the executable is looked for at the root.
  EXPECT_EQ(K7.InstallFolder(), std::string(1, d) + "Client" + d);
  EXPECT_FALSE(K7.IsApplicationInstalled());
  // The stored location has no trailing delimiter, yet the folder comes out the same as in the
  // next case.
  Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, Join(Env.Root(), "Program Files"));
  EXPECT_EQ(K7.InstallFolder(), InstallRoot() + N("Client\\"));
  Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, InstallRoot());
  EXPECT_EQ(K7.InstallFolder(), InstallRoot() + N("Client\\")) << "a trailing delimiter is not doubled";
  // The executable name from ApplicationExeName is appended to the install folder.
  EXPECT_EQ(K7.ApplicationPath(), InstallRoot() + N("Client\\Kalorum.exe"));
  // Version 6 reads its own key.
  EXPECT_EQ(K6.InstallFolder(), std::string(1, d) + "Client" + d);
}

TEST_F(ClientLayout, InstalledOnlyWithTheRightMajorVersion) {
  // With no executable, the packed version is 0 rather than an error.
  EXPECT_FALSE(K7.IsApplicationPresent());
  EXPECT_EQ(K7.ApplicationVersionInt(), 0);
  // Minor 300, Release 1 and Build 12810 are what the environment writes beside the given major.
  Install(7);
  EXPECT_TRUE(K7.IsApplicationPresent());
  EXPECT_TRUE(K7.IsApplicationInstalled());
  auto v = K7.ApplicationVersion();
  EXPECT_EQ(v.Major, 7);
  EXPECT_EQ(v.Minor, 300);
  EXPECT_EQ(v.Release, 1);
  EXPECT_EQ(v.Build, 12810);
  // Minor is cut to its low byte (300 -> 44) and Build is dropped.
  EXPECT_EQ(K7.ApplicationVersionInt(), (7 << 24) | (44 << 16) | 1);
  // The version 6 executable overwrites the same path: IsApplicationPresent checks only that the
  // file exists, while IsApplicationInstalled also compares the major version.
  Install(6);
  EXPECT_TRUE(K7.IsApplicationPresent());
  EXPECT_FALSE(K7.IsApplicationInstalled()) << "a version 6 executable is not the version 7 client";
}

TEST_F(ClientLayout, AbstractOperationsNameTheClass) {
  // The base class's own instance, whose abstract operations raise ECustomApplication with the
  // class and method named in what().
  const auto& base = TCustomApplicationInformation::Class();
  try {
    base.MutexName();
    // Reached only if MutexName returned instead of throwing.
    FAIL();
  } catch (const Application::ECustomApplication& e) {
    EXPECT_STREQ(e.what(), "TCustomApplicationInformation exception. MutexName() not implemented.");
  }
  EXPECT_THROW(base.MajorVersionDigit(), Application::ECustomApplication);
  EXPECT_THROW(base.ApplicationPath(), Application::ECustomApplication);  // through the abstract ones
}

TEST_F(ClientLayout, RunningMeansTheMutexIsHeldElsewhere) {
  // True only while some other holder owns the mutex named as MutexName returns.
  EXPECT_FALSE(K7.IsApplicationRuning());
  {
    // Opened under the same name that MutexName returns in FoldersAndFilesPerVersion; leaving the
    // block releases it.
    Platform::Sync::TNamedMutex client("TarvelKalor_client");
    EXPECT_TRUE(K7.IsApplicationRuning());
  }
  EXPECT_FALSE(K7.IsApplicationRuning());
  EXPECT_FALSE(K7.IsApplicationRuning()) << "asking leaves nothing behind";
}

// Overrides come from version 7's user data file and take effect only through
// Kalor6::LoadAllFolderOverrides. A folder that exists is taken, with a delimiter appended. A
// folder that does not exist, a wrong root element or broken XML each give an empty override, and
// no error is raised.
TEST_F(ClientLayout, UserDataOverrides) {
  std::string file = K7.UserDataFolderSettingFilename();
  std::string moved = Join(Env.Root(), "Настройки");
  // Only this folder is created, so the second case names a folder that is absent.
  Platform::Files::ForceDirectories(moved);
  struct Case {
    std::string Xml;
    std::string LocalSetting;
  } cases[] = {
      {"<UserData LocalSetting=\"" + moved + "\"/>", moved + Platform::Folders::PathDelimiter()},
      {"<UserData LocalSetting=\"" + Join(Env.Root(), "нет") + "\"/>", ""},
      {"<Options LocalSetting=\"" + moved + "\"/>", ""},
      {"<UserData LocalSetting=", ""},
  };
  for (const auto& c : cases) {
    WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + c.Xml);
    // Must follow each write: the queries use the overrides loaded here, not the file.
    Kalor6::LoadAllFolderOverrides();
    EXPECT_EQ(K7.CustomLocalSetting(), c.LocalSetting) << c.Xml;
    // KalorProps is absent from every case, so its override stays empty.
    EXPECT_EQ(K7.CustomKalorPropsFolder(), "");
    EXPECT_EQ(K6.CustomLocalSetting(), "") << "version 6 has its own file";
  }
  // With LocalSetting moved, CrossrkFileName is built from the override instead of
  // CommonDataFolder.
  WriteFile(file, "<UserData LocalSetting=\"" + moved + "\" KalorProps=\"" + moved + "\"/>");
  Kalor6::LoadAllFolderOverrides();
  EXPECT_EQ(K7.CrossrkFileName(), Join(moved, "Crossrk.xml"));
  EXPECT_EQ(K7.KalorPropsFolder(), moved + Platform::Folders::PathDelimiter());
  // Clearing returns to the defaults even though the file still names the moved folder.
  Kalor6::ClearAllFolderOverrides();
  EXPECT_EQ(K7.LocalSetting(), K7.CommonDataFolder() + N("LocalSetting\\"));
}

// NetworkIniPath returns the per-user copy under CommonSettingFolder and syncs it from the
// machine-wide copy in CommonDataFolder. A missing copy is made. A copy that differs only by extra
// keys is kept. A differing port causes a replacement. With no machine-wide copy, the user's file
// is left as it is.
TEST_F(ClientLayout, NetworkSettingsFollowTheMachineWideCopy) {
  std::string user = K7.CommonSettingFolder() + "tnclient.ini";
  std::string root = K7.RootNetworkIniPath();
  // Created up front so the per-user copy has a folder to be written into.
  Platform::Files::ForceDirectories(K7.CommonSettingFolder());
  EXPECT_EQ(K7.NetworkIniPath(), user);
  EXPECT_FALSE(Platform::Files::FileExists(user)) << "nothing to copy";

  WriteFile(root, "[server]\r\nip_name=10.0.0.1\r\nport=211\r\n");
  // Called only for its side effect of copying.
  K7.NetworkIniPath();
  EXPECT_EQ(ReadFile(user), ReadFile(root)) << "a missing per-user copy is made";

  WriteFile(user, "[server]\r\nip_name=10.0.0.1\r\nport=211\r\ntimeout=5\r\n");
  K7.NetworkIniPath();
  EXPECT_NE(ReadFile(user).find("timeout"), std::string::npos) << "other keys do not count";

  WriteFile(user, "[server]\r\nip_name=10.0.0.1\r\nport=212\r\n");
  K7.NetworkIniPath();
  EXPECT_EQ(ReadFile(user), ReadFile(root)) << "a different port is replaced";

  Platform::Files::RemoveFile(root);
  WriteFile(user, "[server]\r\nport=1\r\n");
  EXPECT_EQ(K7.NetworkIniPath(), user);
  EXPECT_EQ(ReadFile(user), "[server]\r\nport=1\r\n");
}

TEST_F(ClientLayout, AutoSaveFolderInfo) {
  std::string text = "x\r\n";
  // Appends to the text rather than replacing it, as the kept "x\r\n" shows.
  K7.GetAutoSaveFolderInfo(text);
  EXPECT_EQ(text, "x\r\n    Каталог автосохранения:\r\n      - путь: " + K7.AutoSaveFoder() +
                      "\r\n      - файлов: 0\r\n      - размер: 0 байт\r\n");
  // Only the .tmp files are counted, whatever the case of the extension: 1500 + 600 = 2100 bytes
  // in 2 files, and 2100 / 1024 truncates to "2 Кбайт"; c.xml is ignored.
  WriteFile(K7.AutoSaveFoder() + "a.tmp", std::string(1500, 'a'));
  WriteFile(K7.AutoSaveFoder() + "b.TMP", std::string(600, 'b'));
  WriteFile(K7.AutoSaveFoder() + "c.xml", std::string(5000, 'c'));
  text.clear();
  K7.GetAutoSaveFolderInfo(text);
  EXPECT_NE(text.find("      - файлов: 2\r\n      - размер: 2 Кбайт\r\n"), std::string::npos) << text;
}

TEST_F(ClientLayout, WritePrivilegeProbe) {
  std::string missing = Join(Env.Root(), "missing");
  // A missing folder is reported as not writable, and the probe does not create it.
  EXPECT_FALSE(CommonUtils::CheckFolderWritePrivilege(missing));
  EXPECT_FALSE(Platform::Files::DirectoryExists(missing));
  EXPECT_TRUE(CommonUtils::CheckFolderWritePrivilege(Env.Root()));
  // The probe file is removed after a successful check.
  EXPECT_FALSE(Platform::Files::FileExists(Join(Env.Root(), "CheckFolderWritePrivilege.bin")));
  Platform::Files::ForceDirectories(K7.AppDataFolder());
  EXPECT_TRUE(K7.IsAppDataFolderHasWritePrivilege());
  // The NB cache folder is never created in this test.
  EXPECT_FALSE(K7.IsNBCacheFolderHasWritePrivilege());
}

// Uses the largest unit (up to Тбайт) whose value is at least 1 and divides with truncation, so
// 1536 gives 1 Кбайт and 1048575 gives 1023 Кбайт. 3 << 52 stays in terabytes as 3 · 4096 = 12288.
// Negative sizes are never scaled.
TEST(CommonUtils, FormatByteSize) {
  struct {
    int64_t Size;
    const char* Text;
  } cases[] = {{0, "0 байт"},          {1023, "1023 байт"},       {-5000, "-5000 байт"},
               {1024, "1 Кбайт"},      {1536, "1 Кбайт"},         {1048575, "1023 Кбайт"},
               {1048576, "1 Мбайт"},   {3221225472, "3 Гбайт"},   {int64_t(5) << 40, "5 Тбайт"},
               {int64_t(3) << 52, "12288 Тбайт"}};
  for (const auto& c : cases) EXPECT_EQ(CommonUtils::FormatByteSize(c.Size), c.Text) << c.Size;
}

TEST(CommonUtils, ReadAttributeTextUsesCrLf) {
  auto doc = Platform::Xml::TDocument::Create();
  auto root = doc->CreateDocumentElement("UserData");
  root.SetAttribute("A", "one\r\ntwo\nthree");
  // A lone \n becomes \r\n, and an existing \r\n is not doubled.
  EXPECT_EQ(CommonUtils::ReadAttributeText(root, "A"), "one\r\ntwo\r\nthree");
  // A missing attribute reads as an empty string.
  EXPECT_EQ(CommonUtils::ReadAttributeText(root, "B"), "");
}

}  // namespace

#include "lib/Common/SimpleDBaseWriter.h"
#include "lib/NBData/NBData.Region.Types.h"
#include "platform/Platform.Xml.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Streams.h"

namespace {

using namespace NBData::Region::Types;

// A database container whose "Info" item describes it.
void PutDatabase(const std::string& path, const TNB_InfoStruct& info) {
  // The description is serialised into memory, and those bytes become the "Info" item of the
  // container.
  Rtl::TMemoryStream stream;
  info.SaveToStream(stream);
  TestSupport::TContainerSpec spec;
  spec.Items.push_back({"Info", "", std::string(reinterpret_cast<const char*>(stream.Memory()),
                                                static_cast<std::size_t>(stream.Size()))});
  // A second item, so the container holds more than the description.
  spec.Items.push_back({"Other", "", "x"});
  WriteFile(path, TestSupport::BuildContainer(spec));
}

TNB_InfoStruct Info(int area, int id, TKalorPriceLevel level, const std::string& name) {
  TNB_InfoStruct info;
  info.Code.SetCodeFromParts(area, id, 3);
  // The code's Year field carries the price level, which the listings show as the base type or
  // "year".
  info.Code.Year = level;
  info.RegionName = name;
  info.CreationDate = Rtl::EncodeDate(2026, 3, 9);
  info.Publidher = TNBPublisher::nbpTerritorial;
  info.DistrictName = "Центральный";
  info.ReleaseNumber = 12;
  return info;
}

TEST_F(ClientLayout, InstalledDatabasesAsText) {
  std::string text;
  K7.GetModulesState(text);
  // With no database folder at all, the listing still has its heading.
  EXPECT_EQ(text, "    Список доступных баз:\r\n      - Отсутствуют") << "no database folder at all";

  // The text listing also finds a database in a subfolder, unlike the XML listing below.
  std::string path = Join(K7.DBaseFolder() + "Москва", "NB177123.tkd5");
  PutDatabase(path, Info(77, 12, TKalorPriceLevel::spl2001, "Москва"));
  text.clear();
  K7.GetModulesState(text);
  EXPECT_EQ(text, "    Список доступных баз:\r\n      - Путь: " + path +
                      "\r\n        - Наименование: Москва\r\n        - Версия базы: 12\r\n        - Код базы: 177123"
                      "\r\n        - Дата создания: " + Rtl::DateToStr(Rtl::EncodeDate(2026, 3, 9)) +
                      "\r\n        - Издатель: Территориальный\r\n        - Тип базы: 2001 года\r\n        - Округ: Центральный");

  // A container without its description ends the listing with the read error.
  TestSupport::TContainerSpec bare;
  bare.Items.push_back({"Other", "", "x"});
  // Placed directly in DBaseFolder, next to the valid database in its subfolder.
  WriteFile(K7.DBaseFolder() + "NB400042.tkd5", TestSupport::BuildContainer(bare));
  text.clear();
  // The read error comes out of GetModulesState itself; the bad file is not skipped.
  EXPECT_THROW(K7.GetModulesState(text), Rtl::EReadError);
}

TEST_F(ClientLayout, InstalledDatabasesAsXml) {
  PutDatabase(K7.DBaseFolder() + "NB400042.tkd5", Info(0, 4, TKalorPriceLevel::spl1984, "Область"));
  PutDatabase(Join(K7.DBaseFolder() + "sub", "NB177123.tkd5"), Info(77, 12, TKalorPriceLevel::spl2001, "Москва"));
  auto doc = Platform::Xml::TDocument::Create();
  auto root = doc->CreateDocumentElement("state");
  K7.GetModulesState(root);
  auto items = root.SelectNodes("dbase/item");
  // The XML listing looks only at DBaseFolder itself, so the database under "sub" is missing.
  ASSERT_EQ(items.size(), 1u) << "subfolders are not listed here";
  // Attributes are written in this fixed order.
  EXPECT_EQ(items[0].AttributeNames(),
            (std::vector<std::string>{"path", "region", "version", "code", "date", "publisher", "year", "district"}));
  EXPECT_EQ(items[0].Attribute("path"), K7.DBaseFolder() + "NB400042.tkd5");
  EXPECT_EQ(items[0].Attribute("region"), "Область");
  EXPECT_EQ(items[0].Attribute("code"), "400043");
  EXPECT_EQ(items[0].Attribute("year"), "1984");
  EXPECT_EQ(items[0].Attribute("publisher"), "Территориальный");
  EXPECT_EQ(items[0].Attribute("district"), "Центральный");

  auto empty = doc->CreateDocumentElement("empty");
  Platform::Files::RemoveFile(K7.DBaseFolder() + "NB400042.tkd5");
  K7.GetModulesState(empty);
  // With no databases left, the dbase element is still written, but it is empty.
  ASSERT_TRUE(empty.SelectSingleNode("dbase"));
  EXPECT_TRUE(empty.SelectSingleNode("dbase").ChildElements().empty());
}

}  // namespace
