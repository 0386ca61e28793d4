#include "Update.Transaction.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Hash.h"

namespace Update::Transaction {

namespace Files = Platform::Files;
using Journal::TRecord;

namespace {

std::function<void(int)> gStepHook;
int gStep = 0;

// Each change to the client or the journal is a numbered step a test may end the process at.
void Step() {
  ++gStep;
  if (gStepHook) gStepHook(gStep);
}

std::string LastErrorText() { return Platform::Errors::SystemErrorMessage(Platform::Errors::LastErrorCode()); }

std::string FolderOf(const std::string& path) {
  auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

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

std::optional<TVersion> VersionOf(const std::string& path) {
  auto entry = Files::FindEntry(path);
  if (!entry || entry->IsDirectory) return std::nullopt;
  auto digest = Platform::Hash::FileSha256(path);
  if (!digest) return std::nullopt;
  return TVersion{entry->Size, Platform::Hash::ToHex(*digest)};
}

enum class TCopy { Done, Failed, Cancelled };

// Copies in blocks of 1 MiB, hashing on the way, and flushes the copy. The driver is asked
// to go on and told the progress by time, not per block.
TCopy CopyHashing(const std::string& source, const std::string& destination, IUpdateReport* report,
                  IUpdateControl* control, TVersion& version) {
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
  std::vector<char> buffer(1 << 20);
  int64_t done = 0;
  auto asked = std::chrono::steady_clock::now();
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
    // The disk gets the copy as it is made: the flush at the end then waits for little.
    constexpr int64_t kWriteback = 32 << 20;
    if ((done + n) / kWriteback != done / kWriteback) to.StartWriteback(done + n - (done + n) % kWriteback - kWriteback, kWriteback);
    done += n;
    const auto now = std::chrono::steady_clock::now();
    if (now - asked >= std::chrono::milliseconds(20)) {
      asked = now;
      if (report && size > 0) report->FileProgress(static_cast<int>(done * 100 / size));
      if (control && !control->GoOn()) return TCopy::Cancelled;
    }
  }
  if (!to.Flush()) {
    if (report) report->Failure("Ошибка при записи:\r\n" + LastErrorText());
    return TCopy::Failed;
  }
  // Asked once more however short the copy was: a cancel always comes before the file changes.
  if (control && !control->GoOn()) return TCopy::Cancelled;
  if (report) report->FileProgress(100);
  version = {done, Platform::Hash::ToHex(hash.Final())};
  return TCopy::Done;
}

// The old version into the backup: a second name for it where the volume allows (no bytes
// copied, and nothing is ever written through either name), else a flushed copy that is
// read back and checked before it counts.
bool MakeBackup(const std::string& target, const std::string& backup, TVersion& old) {
  auto version = VersionOf(target);
  if (!version) return false;
  old = *version;
  if (Files::FileExists(backup)) Files::RemoveFile(backup);
  if (Files::MakeHardLink(target, backup)) {
    Files::FlushFolder(FolderOf(backup));
    return true;
  }
  const std::string part = backup + ".part";
  TVersion copied;
  if (CopyHashing(target, part, nullptr, nullptr, copied) != TCopy::Done || copied != old || VersionOf(part) != old ||
      !Files::MoveReplacing(part, backup)) {
    Files::RemoveFile(part);
    return false;
  }
  Files::FlushFolder(FolderOf(backup));
  return true;
}

// Removes the folders under `root` that hold nothing, and `root` itself when it is empty.
void RemoveEmptyFolders(const std::string& root) {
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

// Undoes what the records say was done, newest first.
std::vector<TNotRestored> Undo(const std::vector<TRecord>& records) {
  struct TBackup {
    std::string Path;
    TVersion Old;
    bool Handled = false;
  };
  std::map<std::string, TBackup> backups;
  std::vector<std::string> roots;
  for (const auto& r : records) {
    if (r.Kind == "backup" && r.Fields.size() == 4)
      backups[r.Fields[0]] = {r.Fields[1], {SizeField(r.Fields[2]), r.Fields[3]}};
    if (r.Kind == "begin") roots.insert(roots.end(), r.Fields.begin(), r.Fields.end());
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
      if (!now || now == written) {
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
    } else if (r->Kind == "settings" && f.size() == 3) {
      std::string bytes;
      if (f[2] == "0") {
        Files::RemoveFile(f[0]);
      } else if (ReadFile(f[1], bytes) && Files::WriteFileAtomically(f[0], bytes)) {
        Files::RemoveFile(f[1]);
      } else {
        left.push_back({f[0], f[1]});
      }
    }
  }
  // Backups whose target was never replaced: the old version is still in place.
  for (auto& [target, b] : backups) {
    if (b.Handled) continue;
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

TUpdateTransaction::TUpdateTransaction(const std::string& journalFile, const std::vector<std::string>& backupRoots) {
  if (FJournal.Open(journalFile)) FJournal.Write({"begin", backupRoots});
}

TFileResult TUpdateTransaction::ApplyFile(const std::string& relative, const std::string& source,
                                          const std::string& target, const std::string& backup,
                                          IUpdateReport& report, IUpdateControl& control) {
  const char d = Platform::Folders::PathDelimiter();
  // A folder made in the client is journaled first (its outermost new level), so that undoing
  // the run takes it away again; the run's own backup folders are not the client's.
  auto makeFolder = [&](const std::string& folder, bool inClient) {
    if (Files::DirectoryExists(folder)) return true;
    if (inClient) {
      std::string outermost = folder;
      while (!FolderOf(outermost).empty() && !Files::DirectoryExists(FolderOf(outermost))) outermost = FolderOf(outermost);
      Step();
      if (!FJournal.Write({"folder", {outermost}})) return false;
    }
    Files::ForceDirectories(folder);
    report.Log("Создана директория \"" + folder + d + "\"");
    return true;
  };
  auto failed = [&] {
    report.Log("Ошибка обновления файла: \"" + relative + "\"");
    return TFileResult::Failed;
  };
  const bool existed = Files::FileExists(target);
  if (existed) {
    makeFolder(FolderOf(backup), false);
    TVersion old;
    if (!MakeBackup(target, backup, old)) {
      report.Log("Ошибка создания резервной копии \"" + relative + "\"");
      return failed();  // without its old version in the backup a file is never replaced
    }
    Step();
    if (!FJournal.Write({"backup", {target, backup, std::to_string(old.Size), old.Sha256}})) {
      report.Failure(LastErrorText());
      return failed();
    }
    report.Log("Файл \"" + relative + "\" сохранен в бэкапе.");
  }
  if (!makeFolder(FolderOf(target), true)) {
    report.Failure(LastErrorText());
    return failed();
  }
  // The new version is written beside the target; the journal names it first.
  const std::string temp = target + ".zemblo-new";
  Step();
  if (!FJournal.Write({"new", {temp}})) {
    report.Failure(LastErrorText());
    return failed();
  }
  TVersion written;
  switch (CopyHashing(source, temp, &report, &control, written)) {
    case TCopy::Done: break;
    case TCopy::Cancelled:
      Files::RemoveFile(temp);
      return TFileResult::Cancelled;
    case TCopy::Failed:
      Files::RemoveFile(temp);
      return failed();
  }
  Files::GrantEveryoneModifyAccess(temp);
  Step();
  if (!FJournal.Write({existed ? "replace" : "add", {target, temp, std::to_string(written.Size), written.Sha256}})) {
    report.Failure(LastErrorText());
    Files::RemoveFile(temp);
    return failed();
  }
  Step();
  if (!Files::MoveReplacing(temp, target)) {
    report.Failure(LastErrorText());
    Files::RemoveFile(temp);
    return failed();
  }
  Files::FlushFolder(FolderOf(target));
  report.Log("Файл \"" + relative + "\" " + (existed ? "обновлен." : "добавлен."));
  return existed ? TFileResult::Updated : TFileResult::Added;
}

bool TUpdateTransaction::KeepSettingsFile(const std::string& file, const std::string& copy) {
  const bool existed = Files::FileExists(file);
  if (existed) {
    Files::ForceDirectories(FolderOf(copy));
    TVersion version;
    if (CopyHashing(file, copy, nullptr, nullptr, version) != TCopy::Done || VersionOf(copy) != version) return false;
  }
  Step();
  return FJournal.Write({"settings", {file, copy, existed ? "1" : "0"}});
}

void TUpdateTransaction::Finish() {
  Step();
  FJournal.Write({"done", {}});
}

std::vector<TNotRestored> TUpdateTransaction::Rollback() {
  auto left = Undo(Journal::ReadJournal(FJournal.Path()));
  FJournal.Write({"rolled back", {}});
  return left;
}

std::vector<TNotRestored> TUpdateTransaction::Recover(const std::string& journalFile) {
  auto records = Journal::ReadJournal(journalFile);
  if (records.empty() || Journal::IsFinished(records)) return {};
  auto left = Undo(records);
  Journal::TJournalWriter journal;
  if (journal.Append(journalFile)) journal.Write({"rolled back", {}});
  return left;
}

std::vector<std::string> TUpdateTransaction::FindUnfinished(const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const auto& entry : Files::FindEntries(folder, "*")) {
      const std::string path = folder + Platform::Folders::PathDelimiter() + entry.Name;
      if (entry.IsDirectory) walk(path);
      else if (entry.Name == "journal.txt" && !Journal::IsFinished(Journal::ReadJournal(path))) found.push_back(path);
    }
  };
  for (const auto& folder : folders) walk(folder);
  return found;
}

}  // namespace Update::Transaction
