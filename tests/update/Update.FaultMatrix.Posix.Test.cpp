// A run that dies at any step, with no unwinding (a child process that ends right there), is
// rolled back completely by the recovery of the next start; at no step is a client file
// missing or cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/UpdateFixture.h"
#include "update/Update.Transaction.h"

using namespace Update::Transaction;
using namespace TestSupport;

TEST(FaultMatrix, ARunThatDiesAtAnyStepIsRolledBackAtTheNextStart) {
  int completedAt = 0;
  for (int step = 1; step < 100 && !completedAt; ++step) {
    TUpdateFixture f;
    const auto before = f.Tree(f.Client());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ScopedStepHook hook([step](int at) {
        if (at == step) _exit(0);
      });
      TUpdateTransaction run(f.JournalFile(), {f.BackupRoot()});
      if (!run.KeepSettingsFile(f.Settings(), f.Backup("CommonSetting.XML"))) _exit(2);
      WriteFile(f.Settings(), "<Options ExternalFileExts=\".pdf;.xls\"/>");
      f.Apply(run);
      run.Finish();
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "step " << step;
    ASSERT_NE(WEXITSTATUS(status), 2) << "step " << step;
    // Each file the package names is its old version or its new one, complete.
    auto now = f.Tree(f.Client());
    for (const char* r : TUpdateFixture::kFiles) {
      const bool old = before.count(r) ? now.count(r) && now[r] == before.at(r) : !now.count(r);
      EXPECT_TRUE(old || (now.count(r) && now[r] == ReadFile(f.Package(r)))) << r << " at step " << step;
    }
    const auto unfinished = TUpdateTransaction::FindUnfinished({f.Join(f.Client(), "ExpressBackup")});
    if (WEXITSTATUS(status) == 3) {
      completedAt = step;
      EXPECT_TRUE(unfinished.empty());
      continue;
    }
    ASSERT_EQ(unfinished.size(), 1u) << "step " << step;
    EXPECT_TRUE(TUpdateTransaction::Recover(unfinished[0]).empty()) << "step " << step;
    EXPECT_EQ(f.Tree(f.Client()), before) << "step " << step;
    EXPECT_TRUE(TUpdateTransaction::FindUnfinished({f.Join(f.Client(), "ExpressBackup")}).empty());
  }
  // The settings copy; per replaced file its backup, the new version's name, its record and its
  // move; per added file the last three; the one new client folder; "done"; then the run ends.
  EXPECT_EQ(completedAt, 1 + 2 * 4 + 2 * 3 + 1 + 1 + 1);
}
