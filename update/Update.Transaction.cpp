#include "Update.Transaction.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Hash.h"

namespace Update::Transaction {

namespace Files = Platform::Files;
using Journal::TRecord;

// Asks the driver to go on at most every 20 ms; a "no" is kept for the rest of the run, and
// the driver is still asked while the run winds down (the window goes on showing itself).
class TAsker {
public:
  explicit TAsker(IUpdateControl* control) : FControl(control) {}
  // Asks when the time has come (or now); false once the driver said no.
  bool GoOn(bool now = false) {
    if (!FControl) return true;
    const auto t = std::chrono::steady_clock::now();
    if (now || t - FAsked >= std::chrono::milliseconds(20)) {
      FAsked = t;
      if (!FControl->GoOn()) FStopped = true;
    }
    return !FStopped;
  }
  bool Due() const { return std::chrono::steady_clock::now() - FAsked >= std::chrono::milliseconds(20); }
  // Runs a call that may block for long (a flush) on a helper thread and goes on asking
  // meanwhile, so that the window stays responsive; the call itself is never interrupted.
  // A failed call's error code is brought back to this thread.
  template <class F>
  bool Wait(F call) {
    if (!FControl) return call();
    auto result = std::async(std::launch::async, [&call] {
      const bool ok = call();
      return std::pair(ok, ok ? 0u : Platform::Errors::LastErrorCode());
    });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) GoOn();
    const auto [ok, error] = result.get();
    if (!ok) Platform::Errors::SetLastErrorCode(error);
    return ok;
  }

private:
  IUpdateControl* FControl;
  std::chrono::steady_clock::time_point FAsked = std::chrono::steady_clock::now();
  bool FStopped = false;
};

namespace {

std::function<void(int)> gStepHook;
int gStep = 0;

// Each change to the client or the journal is a numbered step a test may end the process at.
void Step() {
  ++gStep;
  if (gStepHook) gStepHook(gStep);
}

std::string LastErrorText() { return Platform::Errors::SystemErrorMessage(Platform::Errors::LastErrorCode()); }

struct TVersion {
  int64_t Size = 0;
  std::string Sha256;
  friend bool operator==(const TVersion&, const TVersion&) = default;
};

// A size as the journal stores it; a damaged field reads as -1, which matches no file.
int64_t SizeField(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0' && !text.empty() ? value : -1;
}

// One buffer per thread for the copies and the hashing.
std::vector<char>& Buffer() {
  thread_local std::vector<char> buffer(1 << 20);
  return buffer;
}

std::optional<TVersion> VersionOf(const std::string& path) {
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyWrite);
  if (!file.IsOpen()) return std::nullopt;
  Platform::Hash::TSha256 hash;
  auto& buffer = Buffer();
  int64_t size = 0;
  for (int64_t n = static_cast<int64_t>(buffer.size()); n == static_cast<int64_t>(buffer.size()); size += n) {
    n = file.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) return std::nullopt;
    hash.Update(buffer.data(), static_cast<std::size_t>(n));
  }  // a short read is the end
  return TVersion{size, Platform::Hash::ToHex(hash.Final())};
}

enum class TCopy { Done, Failed, Cancelled };

// Files from this size on are copied by the system in chunks and hashed beside the copy.
constexpr int64_t kKernelCopyFrom = 4 << 20;
constexpr int64_t kChunk = 8 << 20;

// A large file: the system copies it on a helper thread (in the kernel where it can) and makes
// the disk take it as it goes (a flush per 128 MiB), while a second thread hashes what was
// written, following the copy from the start; the copy, the hash and the disk's writing
// overlap, so little is left for the final flush. This thread only watches them, telling the
// driver the progress and asking it, so that no blocking call keeps the window waiting.
TCopy CopyLarge(Files::TFile& from, Files::TFile& to, const std::string& destination, int64_t size,
                IUpdateReport* report, TAsker& asker, Platform::Hash::TSha256& hash, int64_t& done) {
  Files::TFile written = Files::TFile::Open(destination, Files::fmOpenRead | Files::fmShareDenyNone);
  if (!written.IsOpen()) {
    if (report) report->Failure("Step: 2 - " + LastErrorText());
    return TCopy::Failed;
  }
  std::atomic<int64_t> copied{0}, hashed{0};
  std::atomic<bool> copyEnded{false}, stop{false};
  std::string copyError, hashError;  // each set by its own thread (an error code is per thread)
  auto copying = std::async(std::launch::async, [&] {
    constexpr int64_t kWriteback = 32 << 20, kFlushEvery = 128 << 20;
    int64_t at = 0, flushedUpTo = 0;
    std::future<std::string> flushing;  // the error of a flush, taken where it ran
    auto flush = [&to] { return to.Flush() ? std::string() : LastErrorText(); };
    while (!stop) {
      const int64_t n = from.CopyTo(to, kChunk);
      if (n == 0) break;
      if (n < 0) {
        copyError = "Ошибка при записи:\r\n" + LastErrorText();
        break;
      }
      at += n;
      copied = at;
      if (at / kWriteback != (at - n) / kWriteback) to.StartWriteback(at - at % kWriteback - kWriteback, kWriteback);
      // Another flush once enough is written and the previous one is over.
      if (at - flushedUpTo >= kFlushEvery &&
          (!flushing.valid() || flushing.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        if (flushing.valid()) {
          if (std::string error = flushing.get(); !error.empty()) {
            copyError = "Ошибка при записи:\r\n" + error;
            break;
          }
        }
        flushedUpTo = at;
        flushing = std::async(std::launch::async, flush);
      }
    }
    if (flushing.valid())
      if (std::string error = flushing.get(); !error.empty() && copyError.empty()) copyError = "Ошибка при записи:\r\n" + error;
    if (!copyError.empty()) stop = true;
    copyEnded = true;
  });
  auto hashing = std::async(std::launch::async, [&] {
    auto& buffer = Buffer();
    for (int64_t at = 0; !stop;) {
      const int64_t until = copied;
      if (at == until) {
        if (copyEnded && at == copied) return;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      const int64_t n = written.ReadAt(buffer.data(), std::min<int64_t>(until - at, static_cast<int64_t>(buffer.size())), at);
      if (n <= 0) {
        hashError = LastErrorText();
        stop = true;
        return;
      }
      hash.Update(buffer.data(), static_cast<std::size_t>(n));
      hashed = at += n;
    }
  });
  bool cancelled = false;
  while (hashing.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    if (asker.Due() && report) report->FileProgress(static_cast<int>(hashed * 100 / size));
    if (!cancelled && !asker.GoOn()) cancelled = stop = true;
  }
  while (copying.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) asker.GoOn();
  done = copied;
  if (cancelled) return TCopy::Cancelled;
  if (!copyError.empty() || !hashError.empty()) {
    if (report) report->Failure(copyError.empty() ? hashError : copyError);
    return TCopy::Failed;
  }
  return TCopy::Done;
}

// Copies in blocks of 1 MiB (a large file as above), hashing on the way. The copy is flushed unless `flush` is false
// (the caller then flushes it with others). The driver is told the progress and asked to go
// on by time, not per block.
TCopy CopyHashing(const std::string& source, const std::string& destination, bool flush, IUpdateReport* report,
                  TAsker& asker, TVersion& version) {
  Files::TFile from = Files::TFile::Open(source, Files::fmOpenRead | Files::fmShareDenyWrite);
  if (!from.IsOpen()) {
    if (report) report->Failure("Step: 1 - " + LastErrorText());
    return TCopy::Failed;
  }
  const int64_t size = from.Size();
  Files::TFile to = Files::TFile::Open(destination, Files::fmCreate | Files::fmShareDenyWrite);
  if (!to.IsOpen()) {
    if (report) report->Failure("Step: 2 - " + LastErrorText());
    return TCopy::Failed;
  }
  Platform::Hash::TSha256 hash;
  int64_t done = 0;
  if (size >= kKernelCopyFrom) {
    if (const TCopy result = CopyLarge(from, to, destination, size, report, asker, hash, done); result != TCopy::Done)
      return result;
  } else {
    auto& buffer = Buffer();
    for (;;) {
      const int64_t n = from.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n < 0) {
        if (report) report->Failure(LastErrorText());
        return TCopy::Failed;
      }
      if (n == 0) break;
      if (to.Write(buffer.data(), n) != n) {
        if (report) report->Failure("Ошибка при записи:\r\n" + LastErrorText());
        return TCopy::Failed;
      }
      hash.Update(buffer.data(), static_cast<std::size_t>(n));
      done += n;
      if (asker.Due() && report && size > 0) report->FileProgress(static_cast<int>(done * 100 / size));
      if (!asker.GoOn()) return TCopy::Cancelled;
      if (n < static_cast<int64_t>(buffer.size())) break;  // a short read is the end
    }
  }
  if (flush && !asker.Wait([&to] { return to.Flush(); })) {
    if (report) report->Failure("Ошибка при записи:\r\n" + LastErrorText());
    return TCopy::Failed;
  }
  // Asked once more however short the copy was: a cancel always comes before the file changes.
  if (!asker.GoOn(true)) return TCopy::Cancelled;
  if (report) report->FileProgress(100);
  version = {done, Platform::Hash::ToHex(hash.Final())};
  return TCopy::Done;
}

// The old version into the backup: a second name for it where the volume allows (no bytes
// copied, and nothing is ever written through either name), else a copy that is read back
// and checked; `copied` tells the caller to flush it before the target changes.
bool MakeBackup(const std::string& target, const std::string& backup, TVersion& old, bool& copied) {
  auto version = VersionOf(target);
  if (!version) return false;
  old = *version;
  copied = false;
  if (Files::MakeHardLink(target, backup)) return true;
  // A file of that name from an earlier attempt is replaced.
  if (Files::FileExists(backup) && Files::RemoveFile(backup) && Files::MakeHardLink(target, backup)) return true;
  copied = true;
  const std::string part = backup + ".part";
  TVersion copy;
  TAsker quiet(nullptr);
  if (CopyHashing(target, part, false, nullptr, quiet, copy) != TCopy::Done || copy != old || VersionOf(part) != old ||
      !Files::MoveReplacing(part, backup)) {
    Files::RemoveFile(part);
    return false;
  }
  return true;
}

// Makes the files durable: the whole volume at once where the platform can, else file by file,
// several at a time (the disk commits flushes that come together in one go).
bool FlushFiles(const std::vector<std::string>& files, const std::string& onVolume) {
  if (Files::CanFlushVolume()) return Files::FlushVolume(onVolume);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  auto flush = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      Files::TFile file = Files::TFile::Open(files[i], Files::fmOpenWrite | Files::fmShareDenyNone);
      if (!file.IsOpen() || !file.Flush()) ok = false;
    }
  };
  std::vector<std::future<void>> flushers;
  for (int i = 0; i < 8 && static_cast<std::size_t>(i) < files.size(); ++i)
    flushers.push_back(std::async(std::launch::async, flush));
  for (auto& f : flushers) f.get();
  return ok;
}

// The outermost level of `folder` that does not exist yet (what making it creates first);
// empty when it exists.
template <class Exists>
std::string OutermostMissingFolder(std::string folder, Exists&& exists) {
  if (folder.empty() || exists(folder)) return {};
  while (!Files::FolderOf(folder).empty() && !exists(Files::FolderOf(folder))) folder = Files::FolderOf(folder);
  return folder;
}

// Removes the folders under `root` that hold nothing, and `root` itself when it is empty.
void RemoveEmptyFolders(std::string root) {
  // A long path (\\?\ on Windows) takes no doubled delimiter.
  while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  for (const auto& entry : Files::FindEntries(root, "*"))
    if (entry.IsDirectory) RemoveEmptyFolders(root + Platform::Folders::PathDelimiter() + entry.Name);
  Files::RemoveDir(root);
}

bool ReadFile(const std::string& path, std::string& bytes) {
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyWrite);
  if (!file.IsOpen()) return false;
  bytes.clear();
  char buffer[65536];
  for (int64_t n; (n = file.Read(buffer, sizeof buffer)) != 0;) {
    if (n < 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Undoes what the records say was done, newest first. A finished run (`strict`) is undone
// only where the client still holds exactly what it wrote; a run that was cut short also where
// a file is missing (it died between the steps of a move). Its data sources go to `connections`.
std::vector<TNotRestored> Undo(const std::vector<TRecord>& records, bool strict,
                               std::vector<std::vector<std::string>>* connections) {
  struct TBackup {
    std::string Path;
    TVersion Old;
    bool Handled = false;
  };
  std::map<std::string, TBackup> backups;
  std::map<std::string, TVersion> settingsWritten;
  std::vector<std::string> roots;
  for (const auto& r : records) {
    if (r.Kind == "backup" && r.Fields.size() == 4)
      backups[r.Fields[0]] = {r.Fields[1], {SizeField(r.Fields[2]), r.Fields[3]}};
    if (r.Kind == "begin") roots.insert(roots.end(), r.Fields.begin(), r.Fields.end());
    if (r.Kind == "settings written" && r.Fields.size() == 3) settingsWritten[r.Fields[0]] = {SizeField(r.Fields[1]), r.Fields[2]};
  }
  std::vector<TNotRestored> left;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    const auto& f = r->Fields;
    if ((r->Kind == "replace" || r->Kind == "add") && f.size() == 4) {
      const std::string& target = f[0];
      Files::RemoveFile(f[1]);  // a new version that never reached its place
      const TVersion written{SizeField(f[2]), f[3]};
      const auto now = VersionOf(target);
      if (r->Kind == "add") {
        if (now == written) Files::RemoveFile(target);
        else if (now) left.push_back({target, ""});
        continue;
      }
      auto b = backups.find(target);
      if (b == backups.end()) continue;
      b->second.Handled = true;
      if ((!now && !strict) || now == written) {
        if (!Files::MoveReplacing(b->second.Path, target)) left.push_back({target, b->second.Path});
      } else if (now == b->second.Old) {
        Files::RemoveFile(b->second.Path);
      } else {
        left.push_back({target, b->second.Path});
      }
    } else if (r->Kind == "new" && f.size() == 1) {
      Files::RemoveFile(f[0]);
    } else if (r->Kind == "folder" && f.size() == 1) {
      RemoveEmptyFolders(f[0]);
    } else if (r->Kind == "shortcut" && f.size() == 3) {
      const auto now = VersionOf(f[0]);
      if (now == TVersion{SizeField(f[1]), f[2]}) Files::RemoveFile(f[0]);
      else if (now) left.push_back({f[0], ""});
    } else if (r->Kind == "connection") {
      if (connections) connections->push_back(f);
    } else if (r->Kind == "settings" && f.size() == 3) {
      std::string bytes;
      if (strict) {
        // Only as the merge left it; changed since, it stays (its earlier version is kept).
        auto w = settingsWritten.find(f[0]);
        if (w == settingsWritten.end()) continue;
        if (VersionOf(f[0]) != w->second) {
          left.push_back({f[0], f[2] == "0" ? "" : f[1]});
          continue;
        }
      }
      if (f[2] == "0") {
        Files::RemoveFile(f[0]);
      } else if (ReadFile(f[1], bytes) && Files::WriteFileAtomically(f[0], bytes)) {
        Files::RemoveFile(f[1]);
      } else {
        left.push_back({f[0], f[1]});
      }
    }
  }
  // Backups whose target was never replaced: the old version is still in place (a finished
  // run leaves them be: it did not change those files).
  for (auto& [target, b] : backups) {
    if (b.Handled || strict) continue;
    if (Files::FileExists(target)) Files::RemoveFile(b.Path);
    else if (!Files::MoveReplacing(b.Path, target)) left.push_back({target, b.Path});
  }
  for (const auto& root : roots) RemoveEmptyFolders(root);
  return left;
}

}  // namespace

ScopedStepHook::ScopedStepHook(std::function<void(int)> hook) {
  gStepHook = std::move(hook);
  gStep = 0;
}
ScopedStepHook::~ScopedStepHook() { gStepHook = nullptr; }

TUpdateTransaction::TUpdateTransaction(const std::string& journalFile, const std::vector<std::string>& backupRoots)
    : FBackupRoots(backupRoots) {
  if (FJournal.Open(journalFile)) FJournal.Write({"begin", backupRoots});
}

int TRunResult::Count(TFileResult result) const {
  return static_cast<int>(std::count(Files.begin(), Files.end(), result));
}

struct TUpdateTransaction::TBatch {
  struct TWritten {
    std::size_t Index;
    bool Existed;
    TVersion Version;
  };
  std::size_t Next = 0;            // the first file of the next batch
  std::vector<TWritten> Written;   // the new versions beside their targets
  std::future<bool> Flushed;       // they and the copied backups are on the disk
};

namespace {
std::string TempOf(const TPlannedFile& f) { return f.Target + ".zemblo-new"; }

void FileFailed(const TPlannedFile& f, IUpdateReport& report, TFileResult& result) {
  report.Log("Ошибка обновления файла: \"" + f.Relative + "\"");
  result = TFileResult::Failed;
  report.FileFinished();
}
}  // namespace

// Batches overlap: while the disk takes one batch's files, the next batch is written; then the
// first is put in place.
TRunResult TUpdateTransaction::Apply(const std::vector<TPlannedFile>& plan, IUpdateReport& report,
                                     IUpdateControl& control) {
  TRunResult result;
  result.Files.assign(plan.size(), TFileResult::Cancelled);
  TAsker asker(&control);
  std::unique_ptr<TBatch> pending;
  std::size_t first = 0;
  for (;;) {
    std::unique_ptr<TBatch> batch;
    if (first < plan.size() && asker.GoOn()) {
      batch = std::make_unique<TBatch>();
      if (!PrepareBatch(plan, first, *batch, report, asker, result)) {
        // Stopped during a copy: nothing of the unfinished batches reaches its place.
        if (pending) {
          asker.Wait([&pending] { return pending->Flushed.get(); });
          for (const auto& w : pending->Written) Files::RemoveFile(TempOf(plan[w.Index]));
        }
        FJournal.Commit(true);
        result.Cancelled = true;
        return result;
      }
      first = batch->Next;
    }
    if (pending) CompleteBatch(plan, *pending, report, asker, result);
    if (!batch) break;
    pending = std::move(batch);
  }
  result.Cancelled = first < plan.size();
  return result;
}

// A batch goes in four steps, each ahead in the journal of what it changes:
//  1. the journal names the client folders to be made and the new versions' temporary files;
//  2. each replaced file gets its backup, each new version is written beside its target, and
//     the disk starts taking them (one volume flush where the platform has one);
//  3. once they are on the disk, the journal gets the replacements and the additions with the
//     new versions' sizes and hashes;
//  4. each new version is moved over its target in one step.
// A batch holds up to 512 files and ends after the file that brings it past 64 MiB. Steps 1
// and 2 are PrepareBatch (false when the driver stopped the run), 3 and 4 CompleteBatch.
bool TUpdateTransaction::PrepareBatch(const std::vector<TPlannedFile>& plan, std::size_t first, TBatch& batch,
                                      IUpdateReport& report, TAsker& asker, TRunResult& result) {
  constexpr std::size_t kBatchFiles = 512;
  constexpr int64_t kBatchBytes = 64 << 20;
  const char d = Platform::Folders::PathDelimiter();
  const std::size_t last = std::min(plan.size(), first + kBatchFiles);
  batch.Next = last;
  auto failed = [&](std::size_t i) { FileFailed(plan[i], report, result.Files[i]); };
  auto folderExists = [this](const std::string& folder) {
    if (FFolders.count(folder)) return true;
    if (!Files::DirectoryExists(folder)) return false;
    FFolders.insert(folder);
    return true;
  };

  // 1. Folders (their outermost new level, so that undoing the run takes them away) and temps.
  std::set<std::string> announced;
  for (std::size_t i = first; i < last; ++i) {
    const std::string outermost = OutermostMissingFolder(Files::FolderOf(plan[i].Target), folderExists);
    if (!outermost.empty() && announced.insert(outermost).second) FJournal.Add({"folder", {outermost}});
    FJournal.Add({"new", {TempOf(plan[i])}});
  }
  Step();
  if (!asker.Wait([this] { return FJournal.Commit(true); })) {
    report.Failure(LastErrorText());
    for (std::size_t i = first; i < last; ++i) failed(i);
    batch.Flushed = std::async(std::launch::deferred, [] { return true; });
    return asker.GoOn();
  }

  // 2. Backups and new versions.
  auto makeFolder = [&](const std::string& folder) {
    if (folderExists(folder)) return;
    Files::ForceDirectories(folder);
    FFolders.insert(folder);
    report.Log("Создана директория \"" + folder + d + "\"");
  };
  int64_t bytes = 0;
  std::vector<std::string> toFlush;  // the new versions and the copied backups
  for (std::size_t i = first; i < last; ++i) {
    const TPlannedFile& f = plan[i];
    report.FileStarted(f.Source);
    const auto kind = Files::KindOf(f.Target);
    const bool existed = kind == Files::TPathKind::File || kind == Files::TPathKind::ReadOnlyFile;
    if (kind == Files::TPathKind::ReadOnlyFile && !Files::CheckNotReadOnly(f.Target)) {
      report.Failure("Step: 2 - " + LastErrorText());
      failed(i);
      continue;
    }
    if (existed) {
      makeFolder(Files::FolderOf(f.Backup));
      TVersion old;
      Step();
      bool copied = false;
      if (!MakeBackup(f.Target, f.Backup, old, copied)) {
        report.Log("Ошибка создания резервной копии \"" + f.Relative + "\"");
        failed(i);  // without its old version in the backup a file is never replaced
        continue;
      }
      if (copied) toFlush.push_back(f.Backup);
      FJournal.Add({"backup", {f.Target, f.Backup, std::to_string(old.Size), old.Sha256}});
      report.Log("Файл \"" + f.Relative + "\" сохранен в бэкапе.");
    }
    makeFolder(Files::FolderOf(f.Target));
    TVersion version;
    switch (CopyHashing(f.Source, TempOf(f), false, &report, asker, version)) {
      case TCopy::Done:
        Files::GrantEveryoneModifyAccess(TempOf(f));
        toFlush.push_back(TempOf(f));
        batch.Written.push_back({i, existed, version});
        bytes += version.Size;
        break;
      case TCopy::Cancelled:
        // The backups made stay journaled; the new versions go.
        Files::RemoveFile(TempOf(f));
        report.Log("Ошибка обновления файла: \"" + f.Relative + "\"");
        for (const auto& w : batch.Written) Files::RemoveFile(TempOf(plan[w.Index]));
        FJournal.Commit(true);
        return false;
      case TCopy::Failed:
        Files::RemoveFile(TempOf(f));
        failed(i);
        break;
    }
    if (bytes >= kBatchBytes) {
      batch.Next = i + 1;
      break;
    }
  }
  FJournal.Commit(false);  // the backups' records: the rollback finds them also if the run stops here
  const std::string onVolume = FJournal.Path();
  batch.Flushed = std::async(std::launch::async, [toFlush = std::move(toFlush), onVolume] {
    return toFlush.empty() || FlushFiles(toFlush, onVolume);
  });
  return true;
}

void TUpdateTransaction::CompleteBatch(const std::vector<TPlannedFile>& plan, TBatch& batch, IUpdateReport& report,
                                       TAsker& asker, TRunResult& result) {
  auto failed = [&](std::size_t i) { FileFailed(plan[i], report, result.Files[i]); };
  // 3. Everything on the disk, then the journal says what is about to be replaced or added.
  const bool flushed = asker.Wait([&batch] { return batch.Flushed.get(); });
  if (batch.Written.empty()) return;
  for (const auto& w : batch.Written)
    FJournal.Add({w.Existed ? "replace" : "add",
                  {plan[w.Index].Target, TempOf(plan[w.Index]), std::to_string(w.Version.Size), w.Version.Sha256}});
  Step();
  if (!flushed || !asker.Wait([this] { return FJournal.Commit(true); })) {
    report.Failure(LastErrorText());
    for (const auto& w : batch.Written) {
      Files::RemoveFile(TempOf(plan[w.Index]));
      failed(w.Index);
    }
    return;
  }

  // 4. Into place. The moves run on a helper thread (a move that writes through may wait for
  // the disk); the window hears of them afterwards.
  std::vector<std::string> errors(batch.Written.size());
  asker.Wait([&] {
    for (std::size_t k = 0; k < batch.Written.size(); ++k) {
      const TPlannedFile& f = plan[batch.Written[k].Index];
      Step();
      if (!Files::MoveReplacing(TempOf(f), f.Target)) {
        errors[k] = LastErrorText();
        if (errors[k].empty()) errors[k] = "?";
        Files::RemoveFile(TempOf(f));
      }
    }
    return true;
  });
  for (std::size_t k = 0; k < batch.Written.size(); ++k) {
    const auto& w = batch.Written[k];
    const TPlannedFile& f = plan[w.Index];
    if (!errors[k].empty()) {
      report.Failure(errors[k]);
      failed(w.Index);
      continue;
    }
    report.Log("Файл \"" + f.Relative + "\" " + (w.Existed ? "обновлен." : "добавлен."));
    result.Files[w.Index] = w.Existed ? TFileResult::Updated : TFileResult::Added;
    report.FileFinished();
    asker.GoOn();
  }
}

bool TUpdateTransaction::KeepSettingsFile(const std::string& file, const std::string& copy) {
  const bool existed = Files::FileExists(file);
  // A settings folder the change will make goes with the rollback too.
  const std::string outermost = OutermostMissingFolder(Files::FolderOf(file), Files::DirectoryExists);
  if (!outermost.empty()) FJournal.Add({"folder", {outermost}});
  if (existed) {
    Files::ForceDirectories(Files::FolderOf(copy));
    TVersion version;
    TAsker quiet(nullptr);
    if (CopyHashing(file, copy, true, nullptr, quiet, version) != TCopy::Done || VersionOf(copy) != version) return false;
  }
  Step();
  return FJournal.Write({"settings", {file, copy, existed ? "1" : "0"}});
}

void TUpdateTransaction::Finish(IUpdateControl* control) {
  TAsker asker(control);
  // The last moves of the run reach the disk before the journal says it is done.
  if (Files::CanFlushVolume()) asker.Wait([this] { return Files::FlushVolume(FJournal.Path()); });
  Step();
  FJournal.Add({"done", {}});
  asker.Wait([this] { return FJournal.Commit(true); });
}

bool TUpdateTransaction::NoteSettingsWritten(const std::string& file) {
  const auto version = VersionOf(file);
  return version && FJournal.Write({"settings written", {file, std::to_string(version->Size), version->Sha256}});
}

bool TUpdateTransaction::NoteShortcut(const std::string& link) {
  const auto version = VersionOf(link);
  return version && FJournal.Write({"shortcut", {link, std::to_string(version->Size), version->Sha256}});
}

bool TUpdateTransaction::NoteConnection(const std::vector<std::string>& fields) {
  return FJournal.Write({"connection", fields});
}

std::vector<TNotRestored> TUpdateTransaction::Rollback() {
  auto left = Undo(Journal::ReadJournal(FJournal.Path()), false, nullptr);
  FJournal.Write({"rolled back", {}});
  return left;
}

void TUpdateTransaction::Discard() {
  for (const auto& r : Journal::ReadJournal(FJournal.Path()))
    if (r.Kind == "settings" && r.Fields.size() == 3) Files::RemoveFile(r.Fields[1]);
  FJournal.Close();
  Files::RemoveFile(FJournal.Path());
  for (const auto& root : FBackupRoots) RemoveEmptyFolders(root);
}

std::vector<TNotRestored> TUpdateTransaction::Recover(const std::string& journalFile,
                                                     std::vector<std::vector<std::string>>* connections) {
  auto records = Journal::ReadJournal(journalFile);
  if (records.empty() || Journal::IsFinished(records)) return {};
  auto left = Undo(records, false, connections);
  Journal::TJournalWriter journal;
  if (journal.Append(journalFile)) journal.Write({"rolled back", {}});
  return left;
}

std::string TUpdateTransaction::FindNewestFinished(const std::vector<std::string>& folders) {
  std::string newest;
  int64_t newestTime = 0;
  for (const auto& folder : folders)
    for (const auto& entry : Files::FindEntries(folder, "*" + std::string(kJournalExtension))) {
      const std::string path = folder + Platform::Folders::PathDelimiter() + entry.Name;
      if (entry.IsDirectory || Journal::EndingKind(path) != "done") continue;  // unfinished, or rolled back already
      if (newest.empty() || entry.LastWriteTime > newestTime) {
        newest = path;
        newestTime = entry.LastWriteTime;
      }
    }
  return newest;
}

std::vector<TNotRestored> TUpdateTransaction::RollBackFinished(const std::string& journalFile,
                                                              std::vector<std::vector<std::string>>& connections) {
  auto left = Undo(Journal::ReadJournal(journalFile), true, &connections);
  Journal::TJournalWriter journal;
  if (journal.Append(journalFile)) journal.Write({"rolled back", {}});
  return left;
}

std::vector<std::string> TUpdateTransaction::FindUnfinished(const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  for (const auto& folder : folders)
    for (const auto& entry : Files::FindEntries(folder, "*" + std::string(kJournalExtension))) {
      const std::string path = folder + Platform::Folders::PathDelimiter() + entry.Name;
      if (!entry.IsDirectory && !Journal::IsFinished(path)) found.push_back(path);
    }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace Update::Transaction
