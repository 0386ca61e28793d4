/*
 * Holds the platform-independent part of the file layer: TFile's move-only ownership, wildcard
 * matching, the test hooks that limit reads and writes or forbid hard links, recursive folder
 * creation, chunked copying, replacement through a temporary file and tick-to-date conversion. The
 * hooks are process-wide atomics, shared by every thread and file.
 */
#include "Platform.Files.h"

#include <algorithm>
#include <atomic>
#include <vector>
#include <utility>

#include "Platform.Errors.h"
#include "Platform.Guid.h"

#include "Platform.Locale.h"
#include "../rtl/Rtl.Text.h"

#include <cstdio>

namespace Platform::Files {

// The source is left at -1, so its destructor closes nothing.
TFile::TFile(TFile&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}
// Self-move is skipped; otherwise the own handle is closed before taking the other's.
TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = std::exchange(other.FHandle, -1);
  }
  return *this;
}
TFile::~TFile() { Close(); }
bool TFile::IsOpen() const { return FHandle != -1; }

namespace {

// '*' tries every split of the rest of the name, and '?' takes any one character. Example:
// "README" with mask "*." succeeds, since '*' takes all six letters and the trailing '.' meets the
// end of the name.
bool Match(const std::u32string& name, std::size_t n, const std::u32string& mask, std::size_t m) {
  while (m < mask.size()) {
    char32_t c = mask[m];
    if (c == U'*') {
      for (std::size_t k = n; k <= name.size(); ++k)
        if (Match(name, k, mask, m + 1)) return true;
      return false;
    }
    if (n >= name.size()) {
      // A trailing "." of the mask matches the end of a name without extension.
      return c == U'.' && m + 1 == mask.size();
    }
    if (c != U'?' && c != name[n]) return false;
    ++n;
    ++m;
  }
  return n == name.size();
}

}  // namespace

namespace {
// Otherwise the bytes writes may still take before they fail.
std::atomic<int64_t> gWriteBudget{-1};  // -1: no limit
}  // namespace

// The destructors reset to -1, not to an earlier value, so an inner scope ends an outer one too.
ScopedWriteFailure::ScopedWriteFailure(int64_t bytesBeforeFailure) { gWriteBudget = bytesBeforeFailure; }
ScopedWriteFailure::~ScopedWriteFailure() { gWriteBudget = -1; }

std::atomic<int64_t> gReadBudget{-1};
std::atomic<bool> gNoHardLinks{false};
ScopedReadFailure::ScopedReadFailure(int64_t bytesBeforeFailure) { gReadBudget = bytesBeforeFailure; }
ScopedReadFailure::~ScopedReadFailure() { gReadBudget = -1; }
ScopedNoHardLinks::ScopedNoHardLinks() { gNoHardLinks = true; }
ScopedNoHardLinks::~ScopedNoHardLinks() { gNoHardLinks = false; }
bool HardLinksAllowed() { return !gNoHardLinks; }

namespace {
// Takes up to `count` from a test's byte budget (-1: none set, everything is allowed).
int64_t TakeFromBudget(std::atomic<int64_t>& budgetLeft, int64_t count) {
  // Example: budget 10 and count 25 allow 10 and leave 0, so the next call gets 0. A failed
  // exchange reloads the budget and tries again.
  int64_t budget = budgetLeft.load();
  while (budget >= 0) {
    int64_t allowed = count < budget ? count : budget;
    if (budgetLeft.compare_exchange_weak(budget, budget - allowed)) return allowed;
  }
  return count;
}
}  // namespace

int64_t AllowedRead(int64_t count) { return TakeFromBudget(gReadBudget, count); }

// CopyTo checks this so a copy cannot bypass the budgets.
bool FailureSet() { return gWriteBudget.load() >= 0 || gReadBudget.load() >= 0; }

int64_t AllowedWrite(int64_t count) { return TakeFromBudget(gWriteBudget, count); }

// Parents are created first. Trailing separators are trimmed to one character at least, and a
// drive root such as "C:" is never created. A folder that appears through another process still
// counts. Example: "a/b/c/" creates "a", then "a/b", then "a/b/c".
bool ForceDirectories(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return !path.empty();
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  std::size_t cut = trimmed.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = trimmed.substr(0, cut);
    bool isDriveRoot = parent.size() == 2 && parent[1] == ':';
    if (!isDriveRoot && !ForceDirectories(parent)) return false;
  }
  return CreateDir(trimmed) || DirectoryExists(trimmed);
}

// Copies at most 1 MiB through a per-thread buffer. Returns 0 at source end and -1 on a failed
// read or a short write.
int64_t CopyThroughBuffer(TFile& from, TFile& to, int64_t count) {
  thread_local std::vector<char> buffer(1 << 20);
  const int64_t n = from.Read(buffer.data(), std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
  if (n <= 0) return n;
  return to.Write(buffer.data(), n) == n ? n : -1;
}

// Empty when there is no separator, and also for "/x".
std::string FolderOf(const std::string& path) {
  auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The temporary file sits beside the target, so the final rename stays on one volume. On failure
// it is removed and the earlier error code is restored.
bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  Guid::TGUID g;
  Guid::Create(g);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", g.D1);
  std::string temp = path + suffix;
  bool ok;
  {
    // The block closes the file before it is replaced.
    TFile file = TFile::Open(temp, fmCreate);
    ok = file.IsOpen();
    int64_t size = static_cast<int64_t>(bytes.size());
    ok = ok && (size == 0 || file.Write(bytes.data(), size) == size) && file.Flush();
  }
  if (ok && ReplaceKeepingAttributes(temp, path)) return true;
  uint32_t error = Errors::LastErrorCode();
  RemoveFile(temp);
  Errors::SetLastErrorCode(error);
  return false;
}

double FileTicksToDateTime(int64_t ticks) {
  // 109205 days lie between 1 January 1601 and 30 December 1899.
  constexpr int64_t kTicksPerDay = 864000000000;
  // A day is 86400 seconds times 10,000,000 ticks. Example: exactly 109205 days of ticks give 0.0.
  return static_cast<double>(ticks / kTicksPerDay - 109205) + static_cast<double>(ticks % kTicksPerDay) / kTicksPerDay;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Both masks accept any name, with or without a dot.
  if (mask == "*.*" || mask == "*") return true;
  std::string upperName = Locale::UpperCase(name), upperMask = Locale::UpperCase(mask);
  // Both sides are upper-cased first to compare without case, and in UTF-32 '?' takes one code
  // point rather than one byte.
  return Match(Rtl::Utf8ToUtf32(upperName), 0, Rtl::Utf8ToUtf32(upperMask), 0);
}

}  // namespace Platform::Files
