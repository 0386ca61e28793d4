// A run that dies at any step, with no unwinding (a child process that ends right there), is
// rolled back completely by the recovery of the next start; at no step is a client file
// missing or cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/Platform.Files.h"
#include "support/UpdateFixture.h"
#include "update/Update.Transaction.h"

using namespace Update::Transaction;
using namespace TestSupport;
using TestSupport::Join;

namespace {

// Runs `run` in a child process that ends with no unwinding when the engine reaches `step`;
// the child's exit code: 0 died at the step, 2 the run could not go on, 3 it completed.
int ExitCodeOfARunDyingAt(int step, const std::function<bool()>& run) {
  const pid_t child = fork();
  if (child == 0) {
    ScopedStepHook hook([step](int at) {
      if (at == step) _exit(0);
    });
    _exit(run() ? 3 : 2);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(FaultMatrix, ARunThatDiesAtAnyStepIsRolledBackAtTheNextStart) {
  int completedAt = 0;
  for (int step = 1; step < 100 && !completedAt; ++step) {
    TUpdateFixture f;
    const auto before = f.Tree(f.Client());
    const int code = ExitCodeOfARunDyingAt(step, [&] {
      TUpdateTransaction run(f.JournalFile(), {f.BackupRoot()});
      if (!run.KeepSettingsFile(f.Settings(), f.Backup("CommonSetting.XML"))) return false;
      WriteFile(f.Settings(), "<Options ExternalFileExts=\".pdf;.xls\"/>");
      f.Apply(run);
      run.Finish();
      return true;
    });
    ASSERT_TRUE(code == 0 || code == 3) << "step " << step << ", exit code " << code;
    // Each file the package names is its old version or its new one, complete.
    auto now = f.Tree(f.Client());
    for (const char* r : TUpdateFixture::kFiles)
      EXPECT_TRUE(TUpdateFixture::OldOrNew(before, now, r, ReadFile(f.Package(r)))) << r << " at step " << step;
    const auto unfinished = TUpdateTransaction::FindUnfinished({f.Join(f.Client(), "ExpressBackup")});
    if (code == 3) {
      completedAt = step;
      EXPECT_TRUE(unfinished.empty());
      continue;
    }
    ASSERT_EQ(unfinished.size(), 1u) << "step " << step;
    EXPECT_TRUE(TUpdateTransaction::Recover(unfinished[0]).empty()) << "step " << step;
    EXPECT_EQ(f.Tree(f.Client()), before) << "step " << step;
    EXPECT_TRUE(TUpdateTransaction::FindUnfinished({f.Join(f.Client(), "ExpressBackup")}).empty());
  }
  // The settings record; the journal naming the new versions and the new client folder; each
  // backup; the flush and the journal naming the replacements and additions; each move;
  // "done"; then the run ends.
  EXPECT_EQ(completedAt, 1 + 1 + 2 + 1 + 4 + 1 + 1);
}

// The same with 600 files, two batches that overlap (the second is written while the first
// goes to the disk), at a sample of the steps.
TEST(FaultMatrix, ARunOfTwoBatchesThatDiesAtSampledStepsIsRolledBack) {
  TTempDir dir;
  const std::string package = Join(dir.Path(), "package"), client = Join(dir.Path(), "client");
  const std::string backup = Join(client, "ExpressBackup/run"), journal = Join(client, "ExpressBackup/run.journal");
  std::vector<TPlannedFile> plan;
  for (int i = 0; i < 600; ++i) {
    const std::string r = "f" + std::to_string(i / 100) + "/" + std::to_string(i) + ".bin";
    WriteFile(Join(package, r), "new " + std::to_string(i));
    if (i % 2) WriteFile(Join(client, r), "old " + std::to_string(i));
    plan.push_back({r, Join(package, r), Join(client, r), Join(backup, r)});
  }
  const auto before = TUpdateFixture::Tree(client);
  int completedAt = 0, killed = 0;
  for (int step = 1; step < 5000 && !completedAt; step += step < 4 ? 1 : 97) {
    const int code = ExitCodeOfARunDyingAt(step, [&] {
      TUpdateTransaction run(journal, {backup});
      TRecordingReport report;
      TCountingControl control;
      if (run.Apply(plan, report, control).Count(TFileResult::Failed)) return false;
      run.Finish();
      return true;
    });
    ASSERT_TRUE(code == 0 || code == 3) << "step " << step << ", exit code " << code;
    auto now = TUpdateFixture::Tree(client);
    for (const auto& f : plan)
      ASSERT_TRUE(TUpdateFixture::OldOrNew(before, now, f.Relative, ReadFile(f.Source))) << f.Relative << " at step " << step;
    if (code == 3) {
      completedAt = step;
      continue;
    }
    ++killed;
    const auto unfinished = TUpdateTransaction::FindUnfinished({Join(client, "ExpressBackup")});
    ASSERT_EQ(unfinished.size(), 1u) << "step " << step;
    EXPECT_TRUE(TUpdateTransaction::Recover(unfinished[0]).empty()) << "step " << step;
    ASSERT_EQ(TUpdateFixture::Tree(client), before) << "step " << step;
    RemoveTree(Join(client, "ExpressBackup"));
  }
  EXPECT_GT(completedAt, 0);
  EXPECT_GE(killed, 10);
}

// Sizes are 64-bit everywhere: a client file of 4 GiB and 5 bytes (sparse, so the test writes
// little) keeps all its bytes in the backup, whether that is a second name or a checked copy,
// and comes back whole.
TEST(LargeFiles, AFileOver4GiBIsBackedUpAndRestoredWhole) {
  for (const bool links : {true, false}) {
    std::optional<Platform::Files::ScopedNoHardLinks> noLinks;
    if (!links) noLinks.emplace();
    TUpdateFixture f;
    const std::string target = f.Join(f.Client(), "Data/base.tkd5");
    const int64_t size = (int64_t(1) << 32) + 5;
    {
      FILE* file = std::fopen(target.c_str(), "wb");
      ASSERT_TRUE(file);
      ASSERT_EQ(fseeko(file, size - 5, SEEK_SET), 0);
      ASSERT_EQ(std::fwrite("tail!", 1, 5, file), 5u);
      std::fclose(file);
    }
    auto tail = [](const std::string& path) {
      FILE* file = std::fopen(path.c_str(), "rb");
      if (!file) return std::string("missing");
      char bytes[6] = {};
      fseeko(file, -5, SEEK_END);
      std::string text(bytes, std::fread(bytes, 1, 5, file));
      std::fclose(file);
      return text;
    };
    TUpdateTransaction run(f.JournalFile(), {f.BackupRoot()});
    EXPECT_EQ(f.ApplyOne(run, "Data/base.tkd5"), TFileResult::Updated) << "links " << links;
    EXPECT_EQ(ReadFile(target), "new base");
    EXPECT_EQ(Platform::Files::FindEntry(f.Backup("Data/base.tkd5"))->Size, size);
    EXPECT_EQ(tail(f.Backup("Data/base.tkd5")), "tail!");
    const auto records = Update::Journal::ReadJournal(f.JournalFile());
    auto backup = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.Kind == "backup"; });
    ASSERT_NE(backup, records.end());
    EXPECT_EQ(backup->Fields.at(2), std::to_string(size)) << "the journal's size of the old version";
    EXPECT_TRUE(run.Rollback().empty());
    EXPECT_EQ(Platform::Files::FindEntry(target)->Size, size);
    EXPECT_EQ(tail(target), "tail!");
  }
}
