#pragma once
// One update run applied to the client's files so that none is ever lost: every file the
// package names is, at every instant, its old version or its new version, complete. The old
// version goes into the backup first (a hard link where the volume allows, else a flushed and
// checked copy); the new one is written beside the target and moved over it in one step; a
// write-ahead journal records each change before it happens, so that a run that died can be
// rolled back at the next start.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Update.Journal.h"

namespace Update::Transaction {

// What the engine tells its driver (the window, a test, a command line).
class IUpdateReport {
public:
  virtual ~IUpdateReport() = default;
  // A line of the update's log.
  virtual void Log(const std::string& line) = 0;
  // How far the current file is, 0 to 100.
  virtual void FileProgress(int percent) = 0;
  // A low-level failure shown to the user ("Step: 1 - " and the system's text, ...).
  virtual void Failure(const std::string& text) = 0;
  // The copy of the package file `source` begins.
  virtual void FileStarted(const std::string& source) { (void)source; }
  // A planned file is settled (in its place, or failed).
  virtual void FileFinished() {}
};

// What the engine asks its driver, at most every few milliseconds during a copy.
class IUpdateControl {
public:
  virtual ~IUpdateControl() = default;
  // False stops the run: the file being copied is left as it was.
  virtual bool GoOn() = 0;
};

// A run's journal lies beside its backup folders and is named like them, with this extension.
constexpr const char* kJournalExtension = ".journal";

enum class TFileResult { Added, Updated, Failed, Cancelled };

// One file of the package and where it goes.
struct TPlannedFile {
  std::string Relative;  // names the file in the log lines
  std::string Source;    // in the package
  std::string Target;    // in the client
  std::string Backup;    // where the replaced version is kept
};

struct TRunResult {
  std::vector<TFileResult> Files;  // one per planned file; Cancelled for those never reached
  bool Cancelled = false;
  int Count(TFileResult result) const;
};

// A file that a rollback could not put back: where it is and where its old version stays.
struct TNotRestored {
  std::string File;
  std::string Backup;  // empty for an added file that was changed since
};

class TAsker;

class TUpdateTransaction {
public:
  // Starts a run whose journal is written to `journalFile`; a rollback removes the folders
  // left empty under `backupRoots` (the run's backup folders).
  TUpdateTransaction(const std::string& journalFile, const std::vector<std::string>& backupRoots);
  bool IsOpen() const { return FJournal.IsOpen(); }
  const std::string& JournalPath() const { return FJournal.Path(); }

  // Applies the plan, file by file in its order. A file that fails keeps its old version and
  // the run goes on; a "no" from the driver stops the run with every file complete. Files go
  // in batches, so that the disk is flushed a few times per batch rather than per file.
  TRunResult Apply(const std::vector<TPlannedFile>& plan, IUpdateReport& report, IUpdateControl& control);
  // Before the client's settings file changes: its bytes (or that there was none) are kept at
  // `copy`, so that a rollback puts it back byte for byte. False when the copy failed.
  bool KeepSettingsFile(const std::string& file, const std::string& copy);
  // The run completed: the journal says so. With a driver, it is asked to go on while the
  // disk is flushed (its answer no longer matters).
  void Finish(IUpdateControl* control = nullptr);
  // Undoes the run: replaced files get their old versions, added files are removed, both only
  // while they hold what the run wrote; the settings file comes back. The journal then says so.
  std::vector<TNotRestored> Rollback();

  // What the run did after its copy, journaled so that a rollback, even a later one, undoes
  // it: the settings file as the merge wrote it, a desktop shortcut it made, a data source it
  // registered (a "connection" record with the fields its caller needs to take it back).
  bool NoteSettingsWritten(const std::string& file);
  bool NoteShortcut(const std::string& link);
  bool NoteConnection(const std::vector<std::string>& fields);

  // Rolls back the run of an unfinished journal (a run that died); nothing for a finished one.
  // The data sources it registered come back in `connections` (newest first) for the caller.
  static std::vector<TNotRestored> Recover(const std::string& journalFile,
                                           std::vector<std::vector<std::string>>* connections = nullptr);
  // The journal of the newest finished run that was not rolled back yet (by the journal's
  // last change), in these folders; empty when there is none.
  static std::string FindNewestFinished(const std::vector<std::string>& folders);
  // Undoes a finished run: every file it replaced or added, the settings file and its
  // shortcuts, each only while it holds exactly what the run wrote (the others are returned,
  // unchanged); its data sources come back in `connections` for the caller. The journal then
  // says the run was rolled back.
  static std::vector<TNotRestored> RollBackFinished(const std::string& journalFile,
                                                    std::vector<std::vector<std::string>>& connections);
  // The journals (files named "*.journal") of unfinished runs in these folders (the client's
  // "ExpressBackup" folders), oldest name first.
  static std::vector<std::string> FindUnfinished(const std::vector<std::string>& folders);

  // Removes the run's journal, its settings copy and its backup folders, once a rollback left
  // nothing behind in them.
  void Discard();

private:
  struct TBatch;
  bool PrepareBatch(const std::vector<TPlannedFile>& plan, std::size_t first, TBatch& batch, IUpdateReport& report,
                    TAsker& asker, TRunResult& result);
  void CompleteBatch(const std::vector<TPlannedFile>& plan, TBatch& batch, IUpdateReport& report, TAsker& asker,
                     TRunResult& result);

  Journal::TJournalWriter FJournal;
  std::vector<std::string> FBackupRoots;
  std::set<std::string> FFolders;  // known to exist
};

// For tests: called with the number of each step that is about to change the client or the
// journal (1, 2, ...), so that a test can end the process right there.
class ScopedStepHook {
public:
  explicit ScopedStepHook(std::function<void(int)> hook);
  ~ScopedStepHook();
  ScopedStepHook(const ScopedStepHook&) = delete;
  ScopedStepHook& operator=(const ScopedStepHook&) = delete;
};

}  // namespace Update::Transaction
