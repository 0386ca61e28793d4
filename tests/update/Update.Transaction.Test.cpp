/*
 * Applies the fixture's package to the fixture's client through TUpdateTransaction and checks the
 * client tree, backups, report lines and journal records. A run is built on a journal file and
 * backup roots, may keep a copy of the settings file first, applies the files, and then either
 * finishes or rolls back to the client's previous bytes. Cancels and injected read, write and
 * access faults must leave every file as either its old or its new version. Journal records must
 * read back exactly, and a run's ending is judged from the file's tail alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "support/FileSecurity.h"
#include "support/TestSupport.h"
#include "support/UpdateFixture.h"
#include "update/Update.Transaction.h"

using namespace Update::Transaction;
using namespace TestSupport;
namespace Files = Platform::Files;

namespace {

// Mixes the shared update fixture into a gtest fixture, so Client(), Apply, Report and Control are
// usable directly in TEST_F bodies.
class Transaction : public TUpdateFixture, public ::testing::Test {};

}  // namespace

TEST_F(Transaction, NewVersionsInPlaceOldOnesInTheBackup) {
  const auto before = Tree(Client());
  TUpdateTransaction run(JournalFile(), {BackupRoot()});
  ASSERT_TRUE(run.IsOpen());
  // Two existing client files are replaced and two files new to the client are added, in this
  // order.
  EXPECT_EQ(Apply(run), (std::vector<TFileResult>{TFileResult::Updated, TFileResult::Updated, TFileResult::Added,
                                                  TFileResult::Added}));
  run.Finish();
  EXPECT_EQ(Tree(Client()), NewTree(before));
  // The backup keeps the old content whole, even though it is longer than the new version.
  EXPECT_EQ(ReadFile(Backup("Data/base.tkd5")), "old base, longer than the new one");
  EXPECT_EQ(ReadFile(Backup("Шаблоны/итог.xlt")), "old template");
  EXPECT_FALSE(Files::FileExists(Backup("Data/extra.tkd5"))) << "an added file has no backup";
  // A batch: the backups and the new versions first, then the moves into place.
  EXPECT_EQ(Report.Lines, (std::vector<std::string>{
                              "Создана директория \"" + Join(BackupRoot(), "Data") + D + "\"",
                              "Файл \"Data/base.tkd5\" сохранен в бэкапе.",
                              "Создана директория \"" + Join(BackupRoot(), "Шаблоны") + D + "\"",
                              "Файл \"Шаблоны/итог.xlt\" сохранен в бэкапе.",
                              "Создана директория \"" + Join(Client(), "Новая") + D + "\"",
                              "Файл \"Data/base.tkd5\" обновлен.", "Файл \"Шаблоны/итог.xlt\" обновлен.",
                              "Файл \"Data/extra.tkd5\" добавлен.", "Файл \"Новая/new.txt\" добавлен."}));
  std::vector<std::string> kinds;
  for (const auto& r : Update::Journal::ReadJournal(JournalFile())) kinds.push_back(r.Kind);
  // The journal records the new versions (with the folder for Новая before the file inside it)
  // ahead of the two backups, then the replaces and adds, and after Finish the record "done".
  EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "new", "new", "new", "folder", "new", "backup", "backup", "replace",
                                             "replace", "add", "add", "done"}));
  EXPECT_TRUE(TUpdateTransaction::FindUnfinished({Join(Client(), "ExpressBackup")}).empty());
}

TEST_F(Transaction, ARollbackPutsTheClientBackByteForByte) {
  const auto before = Tree(Client());
  TUpdateTransaction run(JournalFile(), {BackupRoot()});
  // The settings are copied before the test overwrites them, so the rollback can bring back the
  // original.
  ASSERT_TRUE(run.KeepSettingsFile(Settings(), Join(BackupRoot(), "CommonSetting.XML")));
  WriteFile(Settings(), "<Options ExternalFileExts=\".pdf\"/>");
  Apply(run);
  // Changed by somebody since: neither version of the run, so it is left and named.
  WriteFile(Join(Client(), "Новая/new.txt"), "changed by hand");
  // Rollback returns the files it could not restore; here that is only the file edited by hand.
  auto left = run.Rollback();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].File, Join(Client(), "Новая/new.txt"));
  auto expected = before;
  expected["Новая/new.txt"] = "changed by hand";
  EXPECT_EQ(Tree(Client()), expected);
  // Backup folders emptied by the restore are removed.
  EXPECT_FALSE(Files::DirectoryExists(Join(BackupRoot(), "Data"))) << "the emptied backup folders go";
  // The journal's last record marks the run as rolled back.
  EXPECT_EQ(Update::Journal::ReadJournal(JournalFile()).back().Kind, "rolled back");
}

TEST_F(Transaction, ACancelOrAFailedCopyLeavesTheTargetAsItWas) {
  const auto before = Tree(Client());
  TUpdateTransaction run(JournalFile(), {BackupRoot()});
  for (const int64_t size : {int64_t{100000}, int64_t{12} << 20}) {  // in blocks; by the system's copy
    WriteFile(Package("Data/base.tkd5"), std::string(size, 'n'));
    // A cancel leaves the client tree exactly as it was before.
    Control.Answers = 0;  // "no" at the first question
    EXPECT_EQ(ApplyOne(run, "Data/base.tkd5"), TFileResult::Cancelled) << size;
    EXPECT_EQ(Tree(Client()), before) << size;
    Control.Answers = -1;
    {
      Files::ScopedWriteFailure diskFull(size / 2);  // the disk fills during the new version
      EXPECT_EQ(ApplyOne(run, "Data/base.tkd5"), TFileResult::Failed) << size;
    }
    EXPECT_EQ(Tree(Client()), before) << size << ": no temporary file is left beside the target either";
    EXPECT_EQ(Report.Lines.back(), "Ошибка обновления файла: \"Data/base.tkd5\"");
    ASSERT_FALSE(Report.Failures.empty());
    // The failure text starts with the write error header, followed by the details.
    EXPECT_EQ(Report.Failures.back().rfind("Ошибка при записи:\r\n", 0), 0u) << Report.Failures.back();
  }
  EXPECT_EQ(ApplyOne(run, "Data/missing"), TFileResult::Failed);
  // A missing package file fails at its first step.
  EXPECT_EQ(Report.Failures.back().rfind("Step: 1 - ", 0), 0u);
}

// A fault that hits one file while the whole package is applied: that file keeps its old
// version, every file is at all times its old or its new version, and the rollback leaves the
// client (its settings file included) byte for byte as before.
TEST(Faults, EachLeavesEveryFileWholeAndTheRollbackRestoresAll) {
  // Sizes: 3 MiB goes in blocks of 1 MiB, 12 MiB through the system's copy on helper threads.
  constexpr int64_t kBlocks = 3 << 20, kLarge = 12 << 20;
  struct Case {
    const char* Name;
    int64_t OldSize, NewSize;  // 0: the fixture's small file
    bool WindowsOnly;
    std::function<std::shared_ptr<void>(TUpdateFixture&)> Make;  // the fault, while it is held
  };
  // Hard links are turned off so that the backup must be a real copy that writes bytes and meets
  // the full disk; both conditions live in one object and end together.
  auto diskFullWithoutLinks = [](TUpdateFixture&) -> std::shared_ptr<void> {
    struct F {
      Files::ScopedNoHardLinks links;
      Files::ScopedWriteFailure full{100000};
    };
    return std::make_shared<F>();
  };
  const Case cases[] = {
      {"disk full during a backup copy", 200000, 0, false, diskFullWithoutLinks},
      {"disk full during a large backup copy", kLarge, 0, false, diskFullWithoutLinks},
      {"disk full during a new version", 0, kBlocks, false,
       [](TUpdateFixture&) { return std::make_shared<Files::ScopedWriteFailure>(100000); }},
      {"disk full during a large new version", 0, kLarge, false,
       [](TUpdateFixture&) { return std::make_shared<Files::ScopedWriteFailure>(kLarge / 2); }},
      {"a package file that cannot be read half-way", 0, kBlocks, false,
       [](TUpdateFixture&) { return std::make_shared<Files::ScopedReadFailure>(kBlocks / 2); }},
      {"a large package file that cannot be read half-way", 0, kLarge, false,
       [](TUpdateFixture&) { return std::make_shared<Files::ScopedReadFailure>(kLarge / 2); }},
      {"a read-only target", 0, 0, false,
       [](TUpdateFixture& f) {
         const std::string target = f.Join(f.Client(), "Data/base.tkd5");
         Files::SetReadOnly(target, true);
         // A null shared_ptr with a deleter still runs the deleter when released, which clears the
         // read-only flag again.
         return std::shared_ptr<void>(nullptr, [target](void*) { Files::SetReadOnly(target, false); });
       }},
      // POSIX has no share modes: nothing holds a file off there.
      {"a target held open without sharing", 0, 0, true,
       [](TUpdateFixture& f) -> std::shared_ptr<void> {
         // The open file, and so the exclusive hold, lasts as long as the returned pointer.
         return std::make_shared<Files::TFile>(
             Files::TFile::Open(f.Join(f.Client(), "Data/base.tkd5"), Files::fmOpenRead | Files::fmShareExclusive));
       }},
  };
  for (const auto& c : cases) {
    if (c.WindowsOnly && !kWindows) continue;
    TUpdateFixture f;
    // A size of 0 keeps the fixture's small file for that side.
    if (c.OldSize) WriteFile(f.Join(f.Client(), "Data/base.tkd5"), std::string(c.OldSize, 'o'));
    if (c.NewSize) WriteFile(f.Package("Data/base.tkd5"), std::string(c.NewSize, 'n'));
    const auto before = f.Tree(f.Client());
    const std::string settings = ReadFile(f.Settings());
    TUpdateTransaction run(f.JournalFile(), {f.BackupRoot()});
    // The kept settings copy goes beside the backup root, under ExpressBackup.
    ASSERT_TRUE(run.KeepSettingsFile(f.Settings(), f.Join(f.Client(), "ExpressBackup/run.CommonSetting.XML")));
    WriteFile(f.Settings(), "<Options ExternalFileExts=\".pdf;.xls\"/>");
    std::vector<TFileResult> results;
    {
      // The fault is released when this block ends, so the checks and the rollback run without it.
      auto fault = c.Make(f);
      results = f.Apply(run);
    }
    // The first result is the one for Data/base.tkd5, the file every fault is aimed at.
    EXPECT_EQ(results.at(0), TFileResult::Failed) << c.Name;
    auto now = f.Tree(f.Client());
    EXPECT_EQ(now["Data/base.tkd5"], before.at("Data/base.tkd5")) << c.Name;
    for (const char* r : TUpdateFixture::kFiles)
      EXPECT_TRUE(TUpdateFixture::OldOrNew(before, now, r, ReadFile(f.Package(r)))) << c.Name << ": " << r;
    // An empty list means every file was put back.
    EXPECT_TRUE(run.Rollback().empty()) << c.Name;
    EXPECT_EQ(f.Tree(f.Client()), before) << c.Name;
    EXPECT_EQ(ReadFile(f.Settings()), settings) << c.Name;
  }
}

TEST(Journal, RecordsReadBackAndACutLastLineIsDropped) {
  namespace J = Update::Journal;
  TTempDir dir;
  const std::string path = Join(dir.Path(), "run/journal.txt");
  // Holds a backslash, a percent sign, a tab, CR and LF, Cyrillic text and an empty field, all of
  // which must survive writing and reading unchanged.
  const J::TRecord tricky{"add", {"C:\\Мои\\50% \t\r\nх.txt", "", "12"}};
  {
    J::TJournalWriter journal;
    // The run folder is not created beforehand here.
    ASSERT_TRUE(journal.Open(path));
    ASSERT_TRUE(journal.Write({"begin", {}}));
    ASSERT_TRUE(journal.Write(tricky));
  }
  EXPECT_EQ(J::ReadJournal(path), (std::vector<J::TRecord>{{"begin", {}}, tricky}));
  // Whether the run ended, from the records and from the file's end alone.
  auto finished = [&](const std::string& text) {
    WriteFile(path, text);
    const bool fromRecords = J::IsFinished(J::ReadJournal(path));
    EXPECT_EQ(J::IsFinished(path), fromRecords) << text.substr(text.size() > 60 ? text.size() - 60 : 0);
    return fromRecords;
  };
  const std::string written = ReadFile(path);
  EXPECT_FALSE(finished(written));
  EXPECT_FALSE(finished(written + "done"));  // the crash came before the line's end
  EXPECT_EQ(J::ReadJournal(path).size(), 2u);
  // Only a "done" record whose line is complete counts.
  EXPECT_TRUE(finished(written + "done\n"));
  EXPECT_TRUE(finished(written + "done\nrolled back"));  // a later rollback that did not get written
  // The cut "rolled back" line is dropped, so the last complete record, "done", is the ending.
  EXPECT_EQ(J::EndingKind(path), "done");
  EXPECT_TRUE(finished(written + "rolled back\n"));
  EXPECT_EQ(J::EndingKind(path), "rolled back");
  // The last complete record is the long "add", so the earlier "done" does not finish the run.
  EXPECT_FALSE(finished(written + "done\nadd\t" + std::string(10000, 'x') + "\n"));  // longer than the read tail
  // A "done" after a line longer than the tail is still found.
  EXPECT_TRUE(finished(written + "add\t" + std::string(10000, 'x') + "\ndone\n"));
  // A header with no records is not finished.
  EXPECT_FALSE(finished("zemblo-journal 1\n"));
  // Without the journal header, nothing is read as records, so even a "done" line does not count.
  EXPECT_FALSE(finished("not a journal\ndone\n"));
  EXPECT_TRUE(J::ReadJournal(path).empty());
}
