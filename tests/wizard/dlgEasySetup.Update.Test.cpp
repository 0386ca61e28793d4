/*
 * Runs the express update wizard against a simulated machine: an environment with a version 7
 * client installed, and a medium folder holding the package, its settings.ini and the path of the
 * wizard's executable. The Update fixture builds this machine. Start creates the window only after
 * a test has laid out the medium, because FormCreate reads the settings. Tests move between pages
 * with SetPageState or button clicks, then inspect the client folders, backups, status memo and
 * the messages the headless script recorded. Merge covers the merging of file extensions into the
 * client's settings XML. Unattended runs the wizard the way /SILENT, /VERYSILENT or /ROLLBACK
 * would, through RunUnattended or RollBackLastUpdate.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Modules/TarvelKalor/Common/Tk_KalorStorage.WebDAV.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.ConnectionPool.h"
#include "Modules/TarvelKalor/Common/Tk_Storage.FileSystemConnection.h"
#include "lib/Common/Common.Config.h"
#include "platform/Platform.Clock.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Locale.h"
#include "platform/Platform.Process.h"
#include "platform/Platform.Sync.h"
#include "platform/Platform.Xml.h"
#include "rtl/Rtl.Text.h"
#include "support/ClientEnvironment.h"
#include "support/FileSecurity.h"
#include "support/TestSupport.h"
#include "support/UpdateFixture.h"
#include "sysinfo/SysInfo.Core.CommonUtils.h"
#include "sysinfo/SysInfo.Core.Kalor7.h"
#include "update/Update.Manifest.h"
#include "wizard/dlgEasySetup.h"

using namespace dlgEasySetup;
using namespace TestSupport;
namespace Files = Platform::Files;
using SysInfo::Core::CommonUtils::NativeRelative;
using SysInfo::Core::Kalor7::TKalor7Information;

namespace {

// Turns a relative path written with backslashes into the platform's native form, so one spelling
// serves every system.
std::string N(std::string relative) { return NativeRelative(std::move(relative)); }
const char D = Platform::Folders::PathDelimiter();
const std::string kCancelQuestion = "Отменить процесс экспресс обновления?";

// A machine with the version 7 client installed and an update medium: the wizard's
// executable lies in "medium\kalor\" with the package beside it.
class Update : public ::testing::Test {
protected:
  // Registers the file-system and WebDAV storage units, so that data sources can be created and
  // read back. It then records an install location and places a version 7 client executable under
  // the simulated Program Files.
  Update() {
    TApplication::Instance().ResetScript();
    Tk_Storage::FileSystemConnection::RegisterUnit();
    Tk_KalorStorage::WebDAV::RegisterUnit();
    std::string install = Join(Env.Root(), "Program Files");
    Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, install);
    TClientEnvironment::PutClientExecutable(Join(install, N("Client\\Kalorum.exe")), 7);
  }
  THeadlessScript& Script() { return TApplication::Instance().Script(); }

  // The medium folder, ending with a delimiter. Common and User name its two package parts, and
  // ClientCommon and ClientUser name the client folders those parts update.
  std::string Medium() const { return Join(Env.Root(), N("medium\\kalor\\")); }
  std::string Common(const std::string& r = "") const { return Medium() + N("ZembloData\\Client\\") + N(r); }
  std::string User(const std::string& r = "") const { return Medium() + N("ZembloData\\Тарвел-Калор\\") + N(r); }
  std::string ClientCommon(const std::string& r = "") const { return TKalor7Information::Class().CommonDataFolder() + N(r); }
  std::string ClientUser(const std::string& r = "") const { return TKalor7Information::Class().MyFolderRoot() + N(r); }
  // An ANSI file, as a Russian Windows writes it.
  void Settings(const std::string& text) {
    // Encodes the UTF-8 text as windows-1251 before writing.
    WriteFile(Medium() + "settings.ini", Rtl::Utf8ToBytes(text, Rtl::CP_WINDOWS_1251));
  }
  // Lists the scanned entries as "part:relative path". The part is the last argument given to
  // ScanPackageFolder, which here is 0 for the common part and 1 for the user part.
  std::vector<std::string> DataLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < W->DataList->Count(); ++i)
      lines.push_back(std::to_string(W->PartOf(i)) + ":" + W->DataList->Get(i));
    return lines;
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const auto& m : Script().Shown) texts.push_back(m.Text);
    return texts;
  }
  // Creates the window once the medium is in place (the settings are read then).
  void Start() {
    W = std::make_unique<TfrmEasySetup>();
    W->MessageInterval = 0;  // a processing at every question of the engine
    W->FormCreate();
  }

  // Env is declared before Exe because Exe's initialiser calls Medium(), which reads Env.Root().
  // Members are initialised in declaration order.
  TClientEnvironment Env;
  // The wizard runs with an empty command line.
  Platform::Process::ScopedCommandLineArgs Args{{}};
  Platform::Process::ScopedExecutablePath Exe{Medium() + "Zemblo.exe"};
  std::unique_ptr<TfrmEasySetup> W;
};

// Without settings.ini both pages are shown and nothing is preset, even though the user part has a
// folder.
TEST_F(Update, WithoutSettingsBothPagesShowAndNothingIsPreset) {
  WriteFile(User("Мои Калоры\\a.tkd"), "a");
  Start();
  EXPECT_TRUE(W->ShowLinksDialog);
  EXPECT_TRUE(W->ShowConnectionsDialog);
  EXPECT_EQ(W->AutoLinks->Count(), 0);
  EXPECT_EQ(W->AutoConnections->Count(), 0);
  EXPECT_EQ(W->ExternalFileExts, "");
}

TEST_F(Update, SettingsAndTheirPresets) {
  WriteFile(User("Мои Калоры\\a.tkd"), "a");
  WriteFile(User("Шаблоны\\b.xlt"), "b");
  // Section names match regardless of case. Expected results: a folder value gains a trailing
  // delimiter, a file value stays as given, and a value naming nothing in the package (Нет) is
  // dropped. The web storage host is kept as written, in upper case, and an empty value gives an
  // empty line. ExternalFileExts loses its outer spaces.
  Settings("[links]\r\nshowdialog=abc\r\nдокументы=Мои Калоры\r\nфайл=Шаблоны\\b.xlt\r\nнет=Нет\\\r\n"
           "[Connections]\r\nShowDialog=0\r\nweb=" + Platform::Locale::UpperCase(Common::Config::WebStorageHost) +
           "\r\nпапка=Шаблоны\r\nнет=Нет\r\nкорень=\r\n"
           "[CommonSettings.XML]\r\nExternalFileExts= .pdf;.xls \r\n");
  Start();
  EXPECT_TRUE(W->ShowLinksDialog) << "a value that is not a number keeps the default";
  EXPECT_FALSE(W->ShowConnectionsDialog);
  EXPECT_EQ(W->AutoLinks->Text(), N("Мои Калоры\\") + "\r\n" + N("Шаблоны\\b.xlt") + "\r\n");
  EXPECT_EQ(W->AutoConnections->Text(),
            Platform::Locale::UpperCase(Common::Config::WebStorageHost) + "\r\n" + N("Шаблоны\\") + "\r\n\r\n");
  EXPECT_EQ(W->ExternalFileExts, ".pdf;.xls");
  // A second start with showdialog=2 also keeps the links page shown.
  Settings("[links]\r\nshowdialog=2\r\n");
  Start();
  EXPECT_TRUE(W->ShowLinksDialog);
}

TEST_F(Update, ThePackageScanAndItsTree) {
  WriteFile(Common("Data\\base.tkd5"), "db");
  WriteFile(Common(".svn\\entries"), "x");
  WriteFile(Common("linkname.txt"), "x");
  Files::ForceDirectories(Common("Empty"));
  WriteFile(User("Сметы\\linkname.txt"), "Сметы");
  WriteFile(User("Мои Калоры\\LinkName.txt"), "listed");
  WriteFile(User(".hidden"), "x");
  WriteFile(User("kalorum.exe"), "x");
  Settings("[links]\r\nk=kalorum.exe\r\n");
  Start();
  // Scans both parts. The expected list leaves out the .svn folder, dot-files and every lower-case
  // linkname.txt. It keeps the empty common folder, and the user file spelled LinkName.txt is
  // listed.
  W->ScanPackageFolder(Common(), "", nullptr, 0);
  W->ScanPackageFolder(User(), "", nullptr, 1);
  auto lines = DataLines();
  std::sort(lines.begin(), lines.begin() + 3);  // the file system's own order within a folder
  // The three common entries and the four user entries are sorted separately, so the two parts
  // keep their relative order.
  std::sort(lines.begin() + 3, lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"0:Data", "0:" + N("Data\\base.tkd5"), "0:Empty", "1:kalorum.exe",
                                             "1:Мои Калоры", "1:" + N("Мои Калоры\\LinkName.txt"), "1:Сметы"}));
  // Only the user part is in the tree: folders first, files after them.
  ASSERT_EQ(W->tvShortCuts.Roots().size(), 3u);
  TTreeNode* folder = W->tvShortCuts.Roots()[0].get();
  // The two folder roots may come in either order, so the wanted folder is found by its text.
  if (folder->Text() != "Мои Калоры") folder = W->tvShortCuts.Roots()[1].get();
  TTreeNode* file = W->tvShortCuts.Roots()[2].get();
  EXPECT_EQ(folder->Text(), "Мои Калоры");
  EXPECT_EQ(file->Text(), "kalorum.exe");
  // Each node's Data holds the index of its entry in DataList.
  EXPECT_EQ(W->DataList->Get(static_cast<int>(reinterpret_cast<intptr_t>(folder->Data))), "Мои Калоры");
  EXPECT_EQ(W->DataList->Get(static_cast<int>(reinterpret_cast<intptr_t>(file->Data))), "kalorum.exe");
  EXPECT_TRUE(W->tvShortCuts.GetChecked(file)) << "a preset is checked";
  EXPECT_FALSE(W->tvShortCuts.GetChecked(folder));
  ASSERT_EQ(folder->Count(), 1);
  // The listed LinkName.txt is the folder's only child node.
  EXPECT_EQ(folder->Item(0)->Text(), "LinkName.txt");
}

TEST_F(Update, LongRelativePathsAreCut) {
  std::string a(100, 'a'), b(100, 'b'), c(100, 'c');
  WriteFile(Common(a + "\\" + b + "\\" + c), "x");
  Start();
  W->ScanPackageFolder(Common(), "", nullptr, 0);
  ASSERT_EQ(W->DataList->Count(), 3);
  // The relative path is 100 + 1 + 100 + 1 + 100 = 302 characters and is stored cut to its first
  // 260. The two folder entries before it are stored whole.
  EXPECT_EQ(W->DataList->Get(2), (a + D + b + D + c).substr(0, 260));
}

TEST_F(Update, TheCopyBacksUpReplacedFilesAndAddsNewOnes) {
  WriteFile(Common("Data\\base.tkd5"), "new base");
  WriteFile(Common("Data\\extra.tkd5"), "extra");
  WriteFile(User("Мои Калоры\\a.tkd"), "new a");
  // The old client file is longer than the new one, to show that the replacement keeps no tail of
  // old bytes.
  WriteFile(ClientCommon("Data\\base.tkd5"), "old base, longer than the new one");
  WriteFile(ClientUser("Мои Калоры\\a.tkd"), "old a");
  // A fixed local time fixes the name of the run's backup folder.
  Platform::Clock::ScopedLocalTime clock({2026, 12, 15, 9, 5, 7, 0});
  Start();
  // Entering the copy page runs the whole copy before the call returns.
  W->SetPageState(TPageState::psCopyData);

  // The user's date and time text with the colons replaced.
  const std::string stamp = Platform::Locale::FormatSettings().LongTimeFormat[1] == 'h' ? "09-05-07" : "9-05-07";
  // Both backup folders carry the same date-and-time name, one under each client root.
  EXPECT_EQ(W->BackUpCommonFolder, ClientCommon("ExpressBackup\\15.12.2026 " + stamp + "\\"));
  EXPECT_EQ(W->BackUpAppFolder, ClientUser("ExpressBackup\\15.12.2026 " + stamp + "\\"));
  EXPECT_EQ(ReadFile(ClientCommon("Data\\base.tkd5")), "new base") << "cut to the new length";
  EXPECT_EQ(ReadFile(W->BackUpCommonFolder + "Data" + D + "base.tkd5"), "old base, longer than the new one");
  EXPECT_EQ(ReadFile(ClientCommon("Data\\extra.tkd5")), "extra");
  EXPECT_EQ(ReadFile(ClientUser("Мои Калоры\\a.tkd")), "new a");
  // Only replaced files are backed up; an added file has no old version to keep.
  EXPECT_FALSE(Files::FileExists(W->BackUpCommonFolder + "Data" + D + "extra.tkd5"));
  // Everyone may modify the copied files but not take them over: no WRITE_DAC, no WRITE_OWNER.
  // (Wine keeps a file's access list as its Unix mode and reads back the entries of the mode.)
  for (const std::string& copied : {ClientCommon("Data\\extra.tkd5"), ClientUser("Мои Калоры\\a.tkd")}) {
    const auto access = AccessEntries(copied);
    if (!kWindows) {
      EXPECT_EQ(access.at(0).substr(0, 9), "mode:0666") << copied;
      continue;
    }
    auto everyone = std::find_if(access.begin(), access.end(), [](const std::string& e) { return e.rfind("S-1-1-0:", 0) == 0; });
    ASSERT_NE(everyone, access.end()) << copied;
    const unsigned long mask = std::stoul(everyone->substr(8), nullptr, 16);
    EXPECT_EQ(mask & 0x1301BFul, 0x1301BFul) << "read, write, execute and delete: " << *everyone;
    EXPECT_EQ(mask & 0xC0000ul, 0ul) << "WRITE_DAC or WRITE_OWNER: " << *everyone;
  }

  const auto& log = W->memStatus.Lines();
  auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
  // Each action is logged exactly once: creating the folder in the backup, backing up the old
  // file, and updating or adding the file.
  EXPECT_EQ(count("Создана директория \"" + W->BackUpCommonFolder + "Data" + D + "\""), 1);
  EXPECT_EQ(count("Файл \"" + N("Data\\base.tkd5") + "\" сохранен в бэкапе."), 1);
  EXPECT_EQ(count("Файл \"" + N("Data\\base.tkd5") + "\" обновлен."), 1);
  EXPECT_EQ(count("Файл \"" + N("Data\\extra.tkd5") + "\" добавлен."), 1);
  EXPECT_EQ(count("Файл \"" + N("Мои Калоры\\a.tkd") + "\" обновлен."), 1);
  ASSERT_GE(log.size(), 4u);
  // The count 5 includes folder entries: Data and its two files, plus the user folder and its one
  // file.
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{"Все файлы обновлены.", "Количество обновленных файлов: 5", "",
                                      "Для продолжения нажмите \"Далее>\""}));
  EXPECT_FALSE(W->memInfo.Visible());
  EXPECT_TRUE(W->memStatus.Visible());
  // The progress bar is hidden at the end but keeps its final values: all five entries done, and
  // the current file at 100.
  EXPECT_FALSE(W->pbStatus.Visible());
  EXPECT_EQ(W->pbStatus.Max(), 5);
  EXPECT_EQ(W->pbStatus.Position(), 5);
  EXPECT_EQ(W->pbCurrentProgress.Position(), 100);
  EXPECT_EQ(W->lblStatus.Caption(), "Копирование завершено. Для продолжения нажмите \"Далее>\"");
  EXPECT_EQ(W->lblNext.Font().Color, clWindowText);
  EXPECT_FALSE(W->StartInstall);
  EXPECT_TRUE(Script().Shown.empty()) << (Script().Shown.empty() ? "" : Script().Shown[0].Text);
}

TEST_F(Update, FoldersOnlyGiveTheSummaryAlone) {
  Files::ForceDirectories(Common("A\\B"));
  Start();
  W->SetPageState(TPageState::psCopyData);
  // The two folder entries, A and A\B, are counted even though no file was copied.
  EXPECT_EQ(W->memStatus.Lines(), (std::vector<std::string>{"Все файлы обновлены.", "Количество обновленных файлов: 2", "",
                                                            "Для продолжения нажмите \"Далее>\""}));
  EXPECT_FALSE(Files::DirectoryExists(ClientCommon("A"))) << "folders come only with files";
}

TEST_F(Update, ADateWithSlashesNestsTheBackupFolders) {
  Platform::Locale::TFormatSettings settings;
  settings.DateSeparator = "/";
  settings.ShortDateFormat = "dd/mm/yyyy";
  Platform::Locale::ScopedFormatSettings locale(settings);
  Platform::Clock::ScopedLocalTime clock({2026, 1, 2, 0, 0, 0, 0});
  WriteFile(Common("f.txt"), "new");
  WriteFile(ClientCommon("f.txt"), "old");
  Start();
  W->SetPageState(TPageState::psCopyData);
  // Midnight has no time part; the slashes make folders.
  EXPECT_EQ(ReadFile(ClientCommon("ExpressBackup\\02\\01\\2026\\f.txt")), "old");
}

// A file that cannot be put in place keeps its old version; the others go on, and the end of
// the copy says how many failed instead of reporting success.
TEST_F(Update, AFailedFileKeepsItsOldVersionAndTheSummarySaysSo) {
  WriteFile(Common("good.txt"), "new");
  WriteFile(Common("blocked.txt"), "new");
  WriteFile(ClientCommon("good.txt"), "old");
  // blocked.txt exists in the client as a folder, so the new file cannot take its place.
  WriteFile(ClientCommon("blocked.txt\\inside.txt"), "a folder where the file should go");
  Start();
  W->SetPageState(TPageState::psCopyData);
  EXPECT_EQ(ReadFile(ClientCommon("good.txt")), "new");
  EXPECT_EQ(ReadFile(ClientCommon("blocked.txt\\inside.txt")), "a folder where the file should go");
  EXPECT_FALSE(Files::FileExists(ClientCommon("blocked.txt.zemblo-new"))) << "no temporary file is left";
  const auto& log = W->memStatus.Lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Ошибка обновления файла: \"blocked.txt\""), log.end());
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{"Не удалось обновить файлов: 1 из 2. Прежние версии этих файлов оставлены на месте.",
                                      "Количество обновленных файлов: 2", "", "Для продолжения нажмите \"Далее>\""}));
  EXPECT_EQ(Script().Shown.size(), 1u) << "the system's reason is shown";
}

TEST_F(Update, AReadOnlyClientFileStaysAsItWas) {
  WriteFile(Common("locked.txt"), "new");
  WriteFile(ClientCommon("locked.txt"), "old");
  Files::SetReadOnly(ClientCommon("locked.txt"), true);
  // If the file can still be opened for writing, as for a user who is not held back by the
  // read-only flag, no failure can be shown, so the test is skipped.
  if (Files::TFile::Open(ClientCommon("locked.txt"), Files::fmOpenWrite).IsOpen()) {
    Files::SetReadOnly(ClientCommon("locked.txt"), false);
    GTEST_SKIP() << "this user may write read-only files";
  }
  Start();
  W->SetPageState(TPageState::psCopyData);
  Files::SetReadOnly(ClientCommon("locked.txt"), false);
  EXPECT_EQ(ReadFile(ClientCommon("locked.txt")), "old");
  const auto& log = W->memStatus.Lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Ошибка обновления файла: \"locked.txt\""), log.end());
  // The failure comes before any backup, so no backup line is logged.
  EXPECT_EQ(std::find(log.begin(), log.end(), "Файл \"locked.txt\" сохранен в бэкапе."), log.end());
  ASSERT_EQ(Script().Shown.size(), 1u);
  EXPECT_EQ(Script().Shown[0].Text.rfind("Step: 2 - ", 0), 0u) << Script().Shown[0].Text;
}

TEST_F(Update, WithoutTheClientTheFinalPageSaysWhy) {
  // The install location points at a folder without a client, so no client is found.
  Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, Join(Env.Root(), "nowhere"));
  WriteFile(Common("f.txt"), "new");
  Start();
  W->SetPageState(TPageState::psCopyData);
  ASSERT_EQ(Script().Shown.size(), 1u);
  EXPECT_EQ(Script().Shown[0].Text, "Не удалось обнаружить установленную версию ТАРВЕЛ Калоры версии 7.0");
  EXPECT_EQ(Script().Shown[0].Caption, "Ошибка.");
  EXPECT_EQ(W->PageState(), TPageState::psDone);
  EXPECT_EQ(W->lblFinish.Caption(), "Экспресс установка прервана из-за ошибки. Для завершения нажмите кнопку \"Готово\"");
  EXPECT_TRUE(W->lblFinish.Visible());
  EXPECT_FALSE(W->memInfo.Visible());
  // Nothing was scanned or copied, and no connections file was created.
  EXPECT_EQ(W->DataList->Count(), 0);
  EXPECT_FALSE(Files::FileExists(ClientCommon("f.txt")));
  EXPECT_FALSE(Files::FileExists(TKalor7Information::Class().ConnectionOptionsFilename()));
}

TEST_F(Update, CancelDuringTheCopyRestoresAndCloses) {
  WriteFile(Common("1.txt"), "new 1");
  // At 3 × 65536 bytes this file is large enough for the copy to be seen part way through it, with
  // its progress below 100.
  WriteFile(Common("2.txt"), std::string(3 * 65536, 'n'));
  WriteFile(Common("3.txt"), "new 3");
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) WriteFile(ClientCommon(name), std::string("old ") + name);
  Start();
  // Answer Yes at the first block of the large file, whichever place it has.
  bool asked = false;
  // Registers the same check at processings 1 to 39, because which processing falls inside the
  // second file depends on the copy order. The asked flag keeps it to a single cancel.
  for (int at = 1; at < 40; ++at)
    Script().At(at, [&] {
      if (!asked && W->lblStatus.Caption() == Common("2.txt") && W->pbCurrentProgress.Position() < 100) {
        asked = true;
        Script().Answer(mrYes);
        // Image2Click is the Cancel handler; with Yes preset, it breaks off the copy.
        W->Image2Click();
      }
    });
  W->SetPageState(TPageState::psCopyData);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(W->Closed());
  for (const char* name : {"1.txt", "2.txt", "3.txt"})
    EXPECT_EQ(ReadFile(ClientCommon(name)), std::string("old ") + name) << name;
  // The run's own backup folder is removed by the restore, while the ExpressBackup parent folder
  // stays.
  EXPECT_FALSE(Files::DirectoryExists(W->BackUpCommonFolder));
  EXPECT_TRUE(Files::DirectoryExists(ClientCommon("ExpressBackup")));
  const auto& log = W->memStatus.Lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Ошибка обновления файла: \"2.txt\""), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "Все файлы обновлены."), log.end());
  // The restore line is the last one logged.
  EXPECT_EQ(log.back(), "Произвожу процесс восстановления данных.");
}

TEST_F(Update, CancelAfterTheCopyPutsTheOldFilesBack) {
  WriteFile(Common("Data\\base.tkd5"), "new");
  WriteFile(Common("Data\\added.tkd5"), "added");
  WriteFile(ClientCommon("Data\\base.tkd5"), "old");
  WriteFile(User("Мои Калоры\\a.tkd"), "new a");
  WriteFile(User("Новая\\b.tkd"), "new b");
  WriteFile(ClientUser("Мои Калоры\\a.tkd"), "old a");
  const std::string settings = TKalor7Information::Class().CommonSettingFolder() + D + "CommonSetting.XML";
  const std::string oldSettings = "<?xml version=\"1.0\"?>\r\n<Options  ExternalFileExts=\".xls\" />\r\n";
  WriteFile(settings, oldSettings);
  // a checked node when the final page is entered; extensions merged into the settings
  Settings("[links]\r\n1=Мои Калоры\r\n[CommonSettings.XML]\r\nExternalFileExts=.pdf\r\n");
  Start();
  W->SetPageState(TPageState::psCopyData);
  // The merge of .pdf changed the settings file during the copy.
  ASSERT_NE(ReadFile(settings), oldSettings);
  W->SetPageState(TPageState::psShortCuts);
  Script().Answer(mrYes);
  // A confirmed cancel from the shortcuts page restores the client and moves to the final page.
  W->Image2Click();
  EXPECT_EQ(W->PageState(), TPageState::psDone);
  EXPECT_EQ(ReadFile(ClientCommon("Data\\base.tkd5")), "old");
  EXPECT_EQ(ReadFile(ClientUser("Мои Калоры\\a.tkd")), "old a");
  EXPECT_FALSE(Files::FileExists(ClientCommon("Data\\added.tkd5"))) << "the files the run added go too";
  EXPECT_FALSE(Files::DirectoryExists(ClientUser("Новая"))) << "and the folders it made";
  EXPECT_EQ(ReadFile(settings), oldSettings) << "byte for byte";
  EXPECT_FALSE(Files::DirectoryExists(W->BackUpCommonFolder));
  // Of the run's backup folder only its log stays, which tells of the cancel.
  const auto left = Files::FindEntries(W->BackUpAppFolder, "*");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Name, "update.log");
  // The log left in the backup records the cancel.
  EXPECT_NE(ReadFile(W->BackUpAppFolder + "update.log").find("Экспресс установка отменена пользователем."), std::string::npos);
  W->RestoreBackup();  // a second restore finds nothing
  EXPECT_EQ(ReadFile(ClientCommon("Data\\base.tkd5")), "old");
  EXPECT_FALSE(Files::FileExists(TKalor7Information::Class().ConnectionOptionsFilename()))
      << "a cancelled update registers no data sources";
}

// Files deeper than 260 characters are updated and come back on a cancel.
TEST_F(Update, ARestoreBringsBackFilesDeeperThan260Characters) {
  std::string deep;
  // Fourteen nested folders of 17 to 18 characters each push the client path past 300 UTF-16
  // units, which the assertion checks.
  for (int i = 0; i < 14; ++i) deep += "Глубокая папка " + std::to_string(i) + "\\";
  ASSERT_GT(Rtl::Utf8ToUtf16(ClientCommon(deep)).size(), 300u);
  WriteFile(Common(deep + "base.tkd5"), "new");
  // A folder that exists only in the package, which the restore must remove again.
  WriteFile(Common(deep + "Только в пакете\\x.txt"), "x");
  WriteFile(ClientCommon(deep + "base.tkd5"), "old");
  Start();
  W->SetPageState(TPageState::psCopyData);
  EXPECT_EQ(ReadFile(ClientCommon(deep + "base.tkd5")), "new");
  EXPECT_EQ(ReadFile(W->BackUpCommonFolder + N(deep + "base.tkd5")), "old");
  W->SetPageState(TPageState::psShortCuts);
  Script().Answer(mrYes);
  W->Image2Click();
  EXPECT_EQ(ReadFile(ClientCommon(deep + "base.tkd5")), "old");
  EXPECT_FALSE(Files::DirectoryExists(ClientCommon(deep + "Только в пакете")));
  EXPECT_FALSE(Files::DirectoryExists(W->BackUpCommonFolder));
}

// A cancel at any processing of pending messages during the copy leaves the client, its
// settings file included, byte for byte as before.
TEST_F(Update, ACancelAtAnyMomentOfTheCopyLeavesTheClientAsItWas) {
  WriteFile(Common("Data\\base.tkd5"), "new base");
  // 5 << 20 bytes, the largest file of the package.
  WriteFile(Common("Data\\big.bin"), std::string(5 << 20, 'b'));
  WriteFile(Common("Новая\\c.txt"), "c");
  WriteFile(User("Мои Калоры\\a.tkd"), "new a");
  Settings("[CommonSettings.XML]\r\nExternalFileExts=.pdf\r\n");
  const std::string settings = TKalor7Information::Class().CommonSettingFolder() + D + "CommonSetting.XML";
  // Puts the client back in its state before any run. Folders named ExpressBackup, left by earlier
  // runs, are kept.
  auto reset = [&] {
    Files::ForceDirectories(ClientCommon());
    Files::ForceDirectories(ClientUser());
    for (const std::string& root : {ClientCommon(), ClientUser()})
      for (const auto& e : Files::FindEntries(root, "*"))
        if (e.Name != "ExpressBackup") RemoveTree(root + e.Name);
    WriteFile(ClientCommon("Data\\base.tkd5"), "old base");
    WriteFile(ClientCommon("Data\\big.bin"), "old big");
    WriteFile(ClientUser("Мои Калоры\\a.tkd"), "old a");
    WriteFile(settings, "<Options ExternalFileExts=\".xls\"/>");
  };
  reset();
  // Snapshots taken once and compared after every cancelled run.
  const auto common = TUpdateFixture::Tree(ClientCommon()), user = TUpdateFixture::Tree(ClientUser());
  const std::string oldSettings = ReadFile(settings);
  int cancelled = 0;
  // Tries a cancel at each processing in turn, until a run ends before reaching the chosen one;
  // 500 bounds the loop.
  for (int at = 1; at < 500; ++at) {
    reset();
    TApplication::Instance().ResetScript();
    bool asked = false;
    Script().At(at, [&] {
      asked = true;
      Script().Answer(mrYes);
      W->Image2Click();
    });
    Start();
    W->SetPageState(TPageState::psCopyData);
    // Destroys the wizard before the checks.
    W.reset();
    // The callback never fired, so this run ended before processing at and every earlier point has
    // been tried.
    if (!asked) break;
    ++cancelled;
    EXPECT_EQ(TUpdateFixture::Tree(ClientCommon()), common) << "cancelled at processing " << at;
    EXPECT_EQ(TUpdateFixture::Tree(ClientUser()), user) << "cancelled at processing " << at;
    EXPECT_EQ(ReadFile(settings), oldSettings) << "cancelled at processing " << at;
  }
  EXPECT_GE(cancelled, 4) << "a question per file at least";
}

// A run that died (its journal never says it ended) is rolled back before the welcome page,
// and one message says so; a file changed since is left and named with its backup.
TEST_F(Update, AnUnfinishedRunIsRolledBackAtTheNextStart) {
  WriteFile(ClientCommon("Data\\base.tkd5"), "old base");
  WriteFile(Common("Data\\base.tkd5"), "new base");
  WriteFile(Common("Data\\added.tkd5"), "added");
  WriteFile(Common("Data\\changed.tkd5"), "new changed");
  WriteFile(ClientCommon("Data\\changed.tkd5"), "old changed");
  // Snapshot of the client before the interrupted run.
  const auto before = TUpdateFixture::Tree(ClientCommon());
  {
    using namespace ::Update::Transaction;
    const std::string backup = ClientCommon("ExpressBackup\\run\\");
    // A transaction whose journal lies under the user folder and whose backup lies under the
    // common folder. It covers three planned files: one replaced, one added and one replaced.
    TUpdateTransaction run(ClientUser("ExpressBackup\\run.journal"), {backup});
    std::vector<TPlannedFile> plan;
    // Each planned file gives its relative name, its source in the package, its target in the
    // client and its backup location.
    for (const char* r : {"Data\\base.tkd5", "Data\\added.tkd5", "Data\\changed.tkd5"})
      plan.push_back({N(r), Common(r), ClientCommon(r), backup + N(r)});
    TRecordingReport report;
    TCountingControl control;
    // Apply copies the files, then the transaction object is destroyed without marking the run as
    // done.
    run.Apply(plan, report, control);
    // The process ends here: no "done".
  }
  // A change made after the interrupted run; recovery must leave it and report it.
  WriteFile(ClientCommon("Data\\changed.tkd5"), "changed by hand since");
  // The next start finds the unfinished journal and rolls it back before the welcome page.
  Start();
  ASSERT_EQ(Script().Shown.size(), 1u);
  EXPECT_EQ(Script().Shown[0].Text.rfind("Предыдущее обновление было прервано и отменено. Не удалось восстановить файлы:\r\n\"" +
                                             ClientCommon("Data\\changed.tkd5") + "\" не восстановлен, его прежняя версия: \"",
                                         0),
            0u)
      << Script().Shown[0].Text;
  // Everything returns to the snapshot except the file changed by hand.
  auto expected = before;
  expected["Data/changed.tkd5"] = "changed by hand since";
  EXPECT_EQ(TUpdateFixture::Tree(ClientCommon()), expected);
  EXPECT_EQ(ReadFile(ClientCommon("ExpressBackup\\run\\Data\\changed.tkd5")), "old changed") << "its backup stays";

  // Recovered once: the next start finds nothing to do.
  TApplication::Instance().ResetScript();
  // A second start finds no unfinished run and shows nothing.
  Start();
  EXPECT_TRUE(Script().Shown.empty());
}

TEST_F(Update, ShortcutsAndTheFolderTree) {
  // The first line of linkname.txt, written in windows-1251, names the shortcut for this folder;
  // the second line is not used.
  WriteFile(User("Сметы\\linkname.txt"), Rtl::Utf8ToBytes("Мои сметы\r\nвторая строка", Rtl::CP_WINDOWS_1251));
  WriteFile(User("Сметы\\a.tkd"), "a");
  WriteFile(User("Шаблоны\\b.xlt"), "b");
  Files::ForceDirectories(User("Пустая"));
  WriteFile(User("kalorum.exe"), "x");
  // Links: a folder, a folder with a trailing delimiter, a file, and the first folder again in
  // lower case, which gives no second shortcut. Connections: two folders and the web storage host.
  Settings("[links]\r\n1=Сметы\r\n2=Шаблоны\\\r\n3=kalorum.exe\r\n4=сметы\r\n"
           "[connections]\r\n1=Шаблоны\r\n2=Пустая\r\n3=" + std::string(Common::Config::WebStorageHost) + "\r\n");
  Start();
  W->SetPageState(TPageState::psCopyData);
  // Shortcuts go to the simulated user's desktop, which is set up only now.
  Env.UseDesktop();
  W->SetPageState(TPageState::psShortCuts);
  W->SetPageState(TPageState::psConnections);

  std::vector<std::string> links;
  for (int i = 0; i < W->ShortCutList->Count(); ++i) links.push_back(W->ShortCutList->Get(i));
  std::sort(links.begin(), links.end());
  // Three links: one named by linkname.txt, one after the template folder, and one after the
  // executable file with .lnk added.
  EXPECT_EQ(links, (std::vector<std::string>{Env.Desktop() + "kalorum.exe.lnk", Env.Desktop() + "Мои сметы.lnk",
                                             Env.Desktop() + "Шаблоны.lnk"}));
  for (const auto& link : links) EXPECT_TRUE(Files::FileExists(link)) << link;

  // Files copied to the client leave the tree; the folders stay with the data-source presets.
  std::vector<std::string> nodes;
  for (TTreeNode* node : W->tvShortCuts.Items())
    nodes.push_back(node->Text() + (W->tvShortCuts.GetChecked(node) ? "+" : "-"));
  // All but the last node are sorted, so the web storage node stays last.
  std::sort(nodes.begin(), nodes.end() - 1);
  EXPECT_EQ(nodes, (std::vector<std::string>{"Пустая+", "Сметы-", "Шаблоны+", std::string(Common::Config::WebStorageHost) + "+"}))
      << "an empty package folder is not in the client but is still offered";
  EXPECT_EQ(W->lblShortCuts.Caption(), "Выберите папки которые необходимо подключить к Тарвел Калоре:");

  // A cancel is no longer possible here; the shortcuts stay.
  EXPECT_TRUE(W->tvShortCuts.Visible());
}

// The first line of "linkname.txt" comes from the package: it names a shortcut, never a place.
TEST_F(Update, ShortcutNamesFromThePackageStayOnTheDesktop) {
  // Each case gives a folder, the first line of its linkname.txt, and the shortcut name expected
  // on the desktop.
  const struct {
    const char* Folder;
    const char* Line;
    const char* Link;
  } cases[] = {
      {"A", "Сметы Калор", "Сметы Калор"},
      {"B", "..\\..\\x1", "x1"},
      {"C", "C:\\Windows\\x2", "x2"},
      {"D", "\\\\server\\share\\x3", "x3"},
      {"E", "", "E"},
      {"F", "a<b>c:d\"e|f?g*h", "abcdefgh"},
      {"G", "../x4/", "G"},
      {"H", "C:", "C"},
      {"I", " x5. . ", "x5"},
      {"J", "nul.txt", "J"},
  };
  // What the table expects: only the last part of a path is kept, characters forbidden in file
  // names are removed, and outer spaces and trailing dots are trimmed. When nothing usable
  // remains, or the name is a reserved device name, the folder's own name is used.
  std::string links = "[links]\r\n";
  int n = 0;
  for (const auto& c : cases) {
    WriteFile(User(std::string(c.Folder) + "\\linkname.txt"), Rtl::Utf8ToBytes(std::string(c.Line) + "\r\n", Rtl::CP_WINDOWS_1251));
    WriteFile(User(std::string(c.Folder) + "\\f.txt"), "f");
    links += std::to_string(++n) + "=" + c.Folder + "\r\n";
  }
  Settings(links);
  Start();
  W->SetPageState(TPageState::psCopyData);
  Env.UseDesktop();
  W->SetPageState(TPageState::psShortCuts);
  W->SetPageState(TPageState::psConnections);

  std::vector<std::string> made;
  for (int i = 0; i < W->ShortCutList->Count(); ++i) made.push_back(W->ShortCutList->Get(i));
  std::sort(made.begin(), made.end());
  std::vector<std::string> wanted;
  for (const auto& c : cases) wanted.push_back(Env.Desktop() + c.Link + ".lnk");
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(made, wanted);
  for (const auto& link : wanted) EXPECT_TRUE(Files::FileExists(link)) << link;
  // Names that climb upwards must not create a link in the root or in the medium.
  for (const char* outside : {"x1.lnk", "x4.lnk"}) {
    EXPECT_FALSE(Files::FileExists(Join(Env.Root(), outside))) << outside;
    EXPECT_FALSE(Files::FileExists(Join(Env.Root(), std::string("medium") + D + outside))) << outside;
  }
}

TEST_F(Update, PresetsAloneWhenThePagesAreHidden) {
  WriteFile(User("Сметы\\a.tkd"), "a");
  // Both pages are hidden; the preset shortcut must still be made, with no page shown.
  Settings("[links]\r\nshowdialog=0\r\n1=Сметы\r\n[connections]\r\nshowdialog=0\r\n");
  Start();
  W->SetPageState(TPageState::psCopyData);
  Env.UseDesktop();
  // One Next from the copy page runs both hidden pages and lands on the final page.
  W->Image3Click();
  EXPECT_EQ(W->PageState(), TPageState::psDone);
  EXPECT_TRUE(Files::FileExists(Env.Desktop() + "Сметы.lnk"));
  EXPECT_TRUE(W->lblFinish.Visible());
}

TEST_F(Update, CheckedFoldersAndTheWebStorageBecomeDataSourcesOnce) {
  WriteFile(User("Сметы\\a.tkd"), "a");
  WriteFile(User("Сметы\\Архив\\b.tkd"), "b");
  Files::ForceDirectories(User("Пустая"));
  Settings("[connections]\r\n1=Сметы\r\n2=Сметы\\Архив\r\n3=Пустая\r\n4=" + std::string(Common::Config::WebStorageHost) + "\r\n");
  // Two full runs. Each data source read back afterwards appears once, so the second run adds no
  // duplicates.
  for (int run = 0; run < 2; ++run) {
    Start();
    for (auto page : {TPageState::psCopyData, TPageState::psShortCuts, TPageState::psConnections, TPageState::psDone})
      W->SetPageState(page);
    ASSERT_EQ(W->PageState(), TPageState::psDone);
  }
  Tk_Storage::ConnectionPool::TConnectionsPool pool;
  pool.LoadFromOptionsStorage(false);
  std::vector<std::string> sources;
  for (auto* c : pool.Connections()) sources.push_back(c->ClassID() + "|" + c->Caption() + "|" + c->GetAddress());
  std::sort(sources.begin(), sources.end());
  // The nested folder becomes its own source, captioned with its last folder name. The web storage
  // source has an empty address.
  EXPECT_EQ(sources, (std::vector<std::string>{
                         "TK.Files|Архив|" + ClientUser("Сметы\\Архив"), "TK.Files|Сметы|" + ClientUser("Сметы"),
                         "TK.TarvelKalor.Ru.KalorDocs|" + std::string(Common::Config::WebStorageHost) + "|"}))
      << "the empty folder never reached the client";
  // Every source is registered for the single storage kind Kalor.
  for (auto* c : pool.Connections())
    EXPECT_EQ(c->GetUsages(), Tk_Storage::Types::TStorageKinds{Tk_Storage::Types::TStorageKind::Kalor});
}

class Merge : public Update {
protected:
  std::string File() const { return TKalor7Information::Class().CommonSettingFolder() + "CommonSetting.XML"; }
  std::optional<std::string> Merged(const std::optional<std::string>& existing, const std::string& package) {
    // An empty existing value writes the element without the attribute at all.
    if (existing)
      WriteFile(File(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Options Version=\"1.0\"" +
                            (existing->empty() ? std::string() : " ExternalFileExts=\"" + *existing + "\"") + "/>");
    else
      Files::RemoveFile(File());
    W->ExternalFileExts = package;
    W->MergeExternalFileExts();
    if (!Files::FileExists(File())) return std::nullopt;
    auto document = Platform::Xml::TDocument::Create();
    document->LoadFromFile(File());
    EXPECT_EQ(document->DocumentElement().Name(), "Options");
    return document->DocumentElement().Attribute("ExternalFileExts").value_or("<none>");
  }
};

TEST_F(Merge, ExtensionsAreAddedSortedAndOnce) {
  Start();
  // A worked merge: .xls;.doc plus .pdf; .XLS gives .doc;.pdf;.xls. Spaces are trimmed, duplicates
  // that differ only in case are dropped, and the result is sorted.
  EXPECT_EQ(Merged(".xls;.doc", ".pdf; .XLS"), ".doc;.pdf;.xls");
  // Empty entries from a trailing separator are dropped.
  EXPECT_EQ(Merged("", " .b;.a;.B;"), ".a;.b");
  EXPECT_EQ(Merged(std::nullopt, ".pdf"), ".pdf") << "a missing file is created";
  EXPECT_EQ(Merged(".z; .y", ";;"), ".y;.z") << "only separators: the value is cleaned";
  EXPECT_EQ(Merged("", ";;"), "") << "created empty";
  EXPECT_EQ(Merged(std::nullopt, ""), std::nullopt) << "nothing to merge touches nothing";
  EXPECT_EQ(Merged(".a", ""), ".a");
}

// The client's file is windows-1251 whatever the system's code page: what the merge does not
// touch keeps its bytes, and the new value is written in the declared encoding too.
TEST_F(Merge, TheDeclaredEncodingIsKeptOnEverySystem) {
  Start();
  // Built in windows-1251, with a Cyrillic attribute that the merge must leave untouched.
  const std::string before = Rtl::Utf8ToBytes(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Options Version=\"1.0\" Theme=\"Синяя\" ExternalFileExts=\".xls\"/>",
      Rtl::CP_WINDOWS_1251);
  WriteFile(File(), before);
  W->ExternalFileExts = ".смета";
  W->MergeExternalFileExts();
  const std::string after = ReadFile(File());
  EXPECT_NE(after.find(Rtl::Utf8ToBytes("Theme=\"Синяя\"", Rtl::CP_WINDOWS_1251)), std::string::npos) << after;
  EXPECT_NE(after.find(Rtl::Utf8ToBytes("ExternalFileExts=\".xls;.смета\"", Rtl::CP_WINDOWS_1251)), std::string::npos) << after;
  EXPECT_EQ(after.find("\xD0"), std::string::npos) << "no UTF-8 under the windows-1251 declaration: " << after;
}

TEST_F(Merge, AnotherRootElementIsAnError) {
  Start();
  WriteFile(File(), "<Settings/>");
  W->ExternalFileExts = ".pdf";
  // The merge throws on a root element other than Options and leaves the file unchanged.
  EXPECT_ANY_THROW(W->MergeExternalFileExts());
  EXPECT_EQ(ReadFile(File()), "<Settings/>");
}

}  // namespace

// Unattended runs ------------------------------------------------------------------------------

namespace {

using ::Update::CommandLine::TExitCode;
using ::Update::CommandLine::TMode;

// Run writes the command line to the run log before FormCreate. If FormCreate ends the process,
// Run returns the exit code; otherwise it calls RunUnattended and leaves the result in
// W->ExitCode. RollBack sets the mode and the rollback option before FormCreate, then calls
// RollBackLastUpdate.
class Unattended : public Update {
protected:
  // The wizard as the command line starts it; the exit code of a run that ends the process.
  std::optional<int> Run(TMode mode) {
    W = std::make_unique<TfrmEasySetup>();
    W->MessageInterval = 0;
    W->Options.Mode = mode;
    // Only Silent is logged as /SILENT; any other mode is logged as /VERYSILENT.
    W->StartRunLog({mode == TMode::Silent ? "/SILENT" : "/VERYSILENT"});
    try {
      W->FormCreate();
    } catch (const ETerminated& e) {
      return e.ExitCode;
    }
    W->RunUnattended();
    return std::nullopt;
  }
  // The wizard started with /ROLLBACK, through its rollback.
  void RollBack(TMode mode) {
    W = std::make_unique<TfrmEasySetup>();
    W->Options.Mode = mode;
    W->Options.Rollback = true;
    W->FormCreate();
    W->RollBackLastUpdate();
  }
  std::string Connections() const {
    const std::string file = TKalor7Information::Class().ConnectionOptionsFilename();
    // A missing connections file reads as empty text, so the states before and after can be
    // compared even when no file exists.
    return Files::FileExists(file) ? ReadFile(file) : "";
  }
  std::string RunLogText() const {
    std::string text;
    // Each log line starts with a 10-character date, a space, an 8-character time and two spaces,
    // so 21 characters are dropped.
    for (const auto& line : W->RunLog.Lines()) text += line.substr(21) + "\n";  // without the time
    return text;
  }
};

TEST_F(Unattended, TheUpdateTakesThePresetsAndEndsByItself) {
  WriteFile(Common("Data\\base.tkd5"), "new base");
  WriteFile(ClientCommon("Data\\base.tkd5"), "old base");
  WriteFile(User("Сметы\\a.tkd"), "a");
  // ShowDialog=1 would show both pages, yet the unattended run takes the presets without asking.
  Settings("[links]\r\nShowDialog=1\r\n1=Сметы\r\n[connections]\r\nShowDialog=1\r\n1=Сметы\r\n");
  Env.UseDesktop();
  // No ETerminated, so the run completed inside RunUnattended.
  EXPECT_EQ(Run(TMode::VerySilent), std::nullopt);
  EXPECT_EQ(W->ExitCode, TExitCode::Done);
  EXPECT_TRUE(W->Closed());
  EXPECT_TRUE(Script().Shown.empty()) << Script().Shown.front().Text;
  EXPECT_EQ(ReadFile(ClientCommon("Data\\base.tkd5")), "new base");
  EXPECT_EQ(ReadFile(ClientUser("Сметы\\a.tkd")), "a");
  EXPECT_TRUE(Files::FileExists(Env.Desktop() + "Сметы.lnk")) << "the preset shortcut, though the page would show";
  EXPECT_NE(Connections().find(Rtl::Utf8ToBytes(ClientUser("Сметы"), Rtl::CP_WINDOWS_1251)), std::string::npos)
      << "the preset data source: " << Connections();
  EXPECT_TRUE(::Update::Transaction::TUpdateTransaction::FindUnfinished({ClientUser("ExpressBackup")}).empty())
      << "the run is complete";
  // The run's log beside its backups: the command line, the verification, the window's lines, the result.
  const std::string log = ReadFile(W->BackUpAppFolder + "update.log");
  // Each expected line is searched for as a fragment of the log text.
  for (const char* line : {"Командная строка: /VERYSILENT", "Пакет не проверен: файла \"SHA256SUMS\" нет.",
                           "Все файлы обновлены.", "Создан ярлык", "Подключен источник данных",
                           "Результат: обновление (или его отмена) выполнено",
                           "Код завершения: 0"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Whatever stops an unattended run, the client is as before, nobody is asked, and the exit
// code says why.
TEST_F(Unattended, ARunThatCannotUpdateLeavesTheClientAsItWasAndSaysWhy) {
  const std::string settings = TKalor7Information::Class().CommonSettingFolder() + D + "CommonSetting.XML";
  struct Case {
    const char* Name;
    std::function<std::shared_ptr<void>()> Arrange;  // what it holds lasts the run
    int Code;
    const char* Logged;
  };
  // Expected exit codes: 6 when the manifest does not match, 5 without a client, 3 with the client
  // running, and 4 when a file cannot be replaced or a later step fails. Each case also names a
  // fragment the run log must contain.
  const Case cases[] = {
      {"a package changed after its manifest",
       [this] {
         // Drops the medium path's trailing delimiter before passing it to Make.
         const std::string medium = Medium().substr(0, Medium().size() - 1);
         std::string text, error;
         ::Update::Manifest::Make(medium, ::Update::Manifest::PackageFiles(medium, {"ZembloData"}, {"settings.ini"}), text, error);
         // The manifest is written first and the package changed afterwards, so verification finds
         // one changed file.
         WriteFile(Medium() + "SHA256SUMS", text);
         WriteFile(Common("Data\\base.tkd5"), "tampered");
         return nullptr;
       },
       6, "Изменены (1):"},
      {"no client installed",
       [this] {
         Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, Join(Env.Root(), "nowhere"));
         return nullptr;
       },
       5, "Не удалось обнаружить установленную версию"},
      {"the client running",
       [] { return std::make_shared<Platform::Sync::TNamedMutex>(ClientMutexName); }, 3,
       "Результат: клиент запущен"},
      {"a client file that cannot be replaced",
       [this]() -> std::shared_ptr<void> {
         WriteFile(Common("Data\\ro.tkd5"), "new ro");
         const std::string target = ClientCommon("Data\\ro.tkd5");
         WriteFile(target, "old ro");
         Files::SetReadOnly(target, true);
         // The returned pointer owns nothing. Its deleter clears the read-only flag when the
         // holder in the case's block is destroyed.
         return std::shared_ptr<void>(nullptr, [target](void*) { Files::SetReadOnly(target, false); });
       },
       4, "Обновление отменено, прежние версии файлов восстановлены."},
      {"an error after the copy (a damaged shortcut name file)",
       [this] {
         // An empty linkname.txt makes the shortcut step fail after the copy has already run.
         WriteFile(User("Сметы\\linkname.txt"), "");
         return nullptr;
       },
       4, "Ошибка: "},
  };
  Env.UseDesktop();
  for (const auto& c : cases) {
    // Each case rebuilds the client, its settings and the medium from scratch.
    for (const std::string& root : {ClientCommon(), ClientUser(), Medium()}) RemoveTree(root);
    Files::ForceDirectories(ClientCommon());
    Env.SetInstallLocation(Common::Config::Kalor7InstallerKey, Join(Env.Root(), "Program Files"));
    WriteFile(Common("Data\\base.tkd5"), "new base");
    WriteFile(ClientCommon("Data\\base.tkd5"), "old base");
    WriteFile(User("Сметы\\a.tkd"), "a");
    WriteFile(settings, "<Options ExternalFileExts=\".xls\"/>");
    Settings("[links]\r\n1=Сметы\r\n[connections]\r\n1=Сметы\r\n[CommonSettings.XML]\r\nExternalFileExts=.pdf\r\n");
    // The roots are computed now, before Arrange can move the install location.
    const std::string commonRoot = ClientCommon(), userRoot = ClientUser(), connections = Connections();
    TApplication::Instance().ResetScript();
    std::optional<int> ended;
    std::map<std::string, std::string> common, user;
    std::string oldSettings;
    {
      // Arrange runs first and the snapshots are taken after it, so a case's own setup is part of
      // the state the run must leave unchanged.
      auto held = c.Arrange();
      common = TUpdateFixture::Tree(commonRoot);
      user = TUpdateFixture::Tree(userRoot);
      oldSettings = ReadFile(settings);
      ended = Run(TMode::Silent);
    }
    // A run that ended the process reports through ended; a run that finished reports through
    // W->ExitCode.
    EXPECT_EQ(ended.value_or(static_cast<int>(W->ExitCode)), c.Code) << c.Name;
    // A silent run asks nothing, even when it fails.
    EXPECT_TRUE(Script().Shown.empty()) << c.Name << ": " << Script().Shown.front().Text;
    EXPECT_EQ(TUpdateFixture::Tree(commonRoot), common) << c.Name;
    EXPECT_EQ(TUpdateFixture::Tree(userRoot), user) << c.Name;
    EXPECT_EQ(ReadFile(settings), oldSettings) << c.Name;
    EXPECT_EQ(Connections(), connections) << c.Name;
    // No shortcut reached the desktop.
    EXPECT_TRUE(Files::FindEntries(Env.Desktop(), "*.lnk").empty()) << c.Name;
    EXPECT_NE(RunLogText().find(c.Logged), std::string::npos) << c.Name << "\n" << RunLogText();
    EXPECT_NE(RunLogText().find("Код завершения: " + std::to_string(c.Code)), std::string::npos) << c.Name;
    // Destroys the wizard before the next case rebuilds the folders.
    W.reset();
  }
}

}  // namespace

namespace {

// A past update rolled back: the client, its settings and connections files and the desktop as
// before it, except a file changed by hand since, which stays and is named; a second rollback
// finds nothing more to undo.
TEST_F(Unattended, ARollbackUndoesThePastUpdateExceptWhatChangedSince) {
  const std::string settings = TKalor7Information::Class().CommonSettingFolder() + D + "CommonSetting.XML";
  const std::string connections = TKalor7Information::Class().ConnectionOptionsFilename();
  WriteFile(Common("Data\\base.tkd5"), "new base");
  WriteFile(Common("Data\\other.tkd5"), "new other");
  WriteFile(ClientCommon("Data\\base.tkd5"), "old base");
  WriteFile(ClientCommon("Data\\other.tkd5"), "old other");
  WriteFile(User("Сметы\\a.tkd"), "a");
  WriteFile(settings, "<Options ExternalFileExts=\".xls\"/>");
  // An existing connections file, which the update changes and the rollback must restore byte for
  // byte.
  WriteFile(connections, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Options><Connections><Connection_1 "
                         "ClassID=\"TK.Sql\" Caption=\"База\" Server=\"db\"/></Connections></Options>\r\n");
  Settings("[links]\r\n1=Сметы\r\n[connections]\r\n1=Сметы\r\n[CommonSettings.XML]\r\nExternalFileExts=.pdf\r\n");
  Env.UseDesktop();
  const auto common = TUpdateFixture::Tree(ClientCommon()), user = TUpdateFixture::Tree(ClientUser());
  const std::string oldSettings = ReadFile(settings), oldConnections = ReadFile(connections);
  ASSERT_EQ(Run(TMode::VerySilent), std::nullopt);
  ASSERT_EQ(W->ExitCode, TExitCode::Done);
  ASSERT_NE(ReadFile(connections), oldConnections);
  ASSERT_TRUE(Files::FileExists(Env.Desktop() + "Сметы.lnk"));
  // A change made after the update, which the rollback must keep and name.
  WriteFile(ClientCommon("Data\\other.tkd5"), "changed by hand");
  const auto updated = TUpdateFixture::Tree(ClientCommon());

  // With a window: one question naming the update's date and time; No leaves everything.
  Script().Answer(mrNo);
  RollBack(TMode::Window);
  EXPECT_EQ(W->ExitCode, TExitCode::Cancelled);
  ASSERT_EQ(Script().Shown.size(), 1u);
  EXPECT_EQ(Script().Shown[0].Caption, "Отмена обновления");
  // The question names the update's date, which is the current day because the update ran just
  // now.
  EXPECT_EQ(Script().Shown[0].Text.rfind("Отменить обновление от " + Rtl::DateToStr(Rtl::Now()), 0), 0u) << Script().Shown[0].Text;
  EXPECT_EQ(TUpdateFixture::Tree(ClientCommon()), updated);
  TApplication::Instance().ResetScript();

  // A silent rollback asks nothing and undoes the update.
  RollBack(TMode::VerySilent);
  EXPECT_EQ(W->ExitCode, TExitCode::Done);
  auto expected = common;
  expected["Data/other.tkd5"] = "changed by hand";
  EXPECT_EQ(TUpdateFixture::Tree(ClientCommon()), expected);
  EXPECT_EQ(TUpdateFixture::Tree(ClientUser()), user);
  EXPECT_EQ(ReadFile(settings), oldSettings);
  EXPECT_EQ(ReadFile(connections), oldConnections) << "byte for byte";
  EXPECT_TRUE(Files::FindEntries(Env.Desktop(), "*.lnk").empty());
  // Named, with where its old version stays.
  EXPECT_NE(RunLogText().find("\"" + ClientCommon("Data\\other.tkd5") + "\" не восстановлен, его прежняя версия: \""),
            std::string::npos)
      << RunLogText();
  EXPECT_TRUE(Script().Shown.empty());

  // A second rollback finds nothing left to undo.
  RollBack(TMode::VerySilent);
  EXPECT_EQ(W->ExitCode, TExitCode::NothingToRollBack);
}

}  // namespace

namespace {

// A connections file changed since the update keeps its later data sources: the rollback takes
// out only the one the update registered.
TEST_F(Unattended, ARollbackTakesOutOnlyTheUpdatesDataSourcesFromAChangedConnectionsFile) {
  WriteFile(User("Сметы\\a.tkd"), "a");
  Settings("[connections]\r\n1=Сметы\r\n");
  ASSERT_EQ(Run(TMode::VerySilent), std::nullopt);
  ASSERT_EQ(W->ExitCode, TExitCode::Done);
  // A data source added after the update, pointing at a folder outside the client.
  const std::string later = Join(Env.Root(), "Позже");
  {
    Tk_Storage::ConnectionPool::TConnectionsPool pool;
    pool.LoadFromOptionsStorage(false);
    auto connection = std::make_unique<Tk_Storage::FileSystemConnection::TFileSystemConnection>();
    connection->SetAddress(later);
    connection->SetCaption("Позже");
    pool.AddConnection(std::move(connection));
    // Saved through the pool, so the connections file no longer matches what the update wrote.
    pool.SaveToOptionsStorage();
  }
  RollBack(TMode::VerySilent);
  EXPECT_EQ(W->ExitCode, TExitCode::Done);
  Tk_Storage::ConnectionPool::TConnectionsPool pool;
  pool.LoadFromOptionsStorage(false);
  using Tk_Storage::FileSystemConnection::TFileSystemConnection;
  // The source the update added is gone, while the later one remains.
  EXPECT_EQ(pool.FindConnection(TFileSystemConnection::ClassID(), ClientUser("Сметы")), nullptr) << Connections();
  EXPECT_NE(pool.FindConnection(TFileSystemConnection::ClassID(), later), nullptr) << Connections();
  // The file the update copied into the user folder is removed by the rollback.
  EXPECT_FALSE(Files::FileExists(ClientUser("Сметы\\a.tkd")));
}

}  // namespace
