#pragma once
// Files and directory searches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Files {

// Open and share modes, with the original platform's numbers.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

enum class TSeekOrigin { Begin, Current, End };

// An open file. Sharing is enforced by the Win32 backend only (POSIX has no
// mandatory share modes). Failures leave the last system error set.
class TFile {
public:
  TFile() = default;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  TFile(TFile&& other) noexcept;
  TFile& operator=(TFile&& other) noexcept;
  ~TFile();

  // fmCreate creates or truncates (with the share bits of `mode`); otherwise opens.
  static TFile Open(const std::string& path, uint16_t mode);
  bool IsOpen() const;
  // Bytes transferred, or -1 on failure.
  int64_t Read(void* buffer, int64_t count);
  // Reads at `offset` in one call where the platform can (the position afterwards is unspecified).
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
  // The file's size, or -1 on failure.
  int64_t Size() const;
  int64_t Write(const void* buffer, int64_t count);
  // Copies up to `count` bytes from this file's position to `to`'s position, both moving on:
  // in the kernel where the platform can (copy_file_range), else through a buffer. Bytes
  // copied, 0 at the end of this file, -1 on failure.
  int64_t CopyTo(TFile& to, int64_t count);
  // The new position, or -1 on failure.
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  bool SetSize(int64_t size);
  // Pushes written data to the disk.
  bool Flush();
  // Starts writing the range to the disk without waiting (where the platform can), so that a
  // later Flush has little left to wait for.
  void StartWriteback(int64_t offset, int64_t length);
  void Close();
  intptr_t Handle() const { return FHandle; }

private:
  intptr_t FHandle = -1;
};

// Replaces the file's access list by one that lets everyone modify the file: read, write,
// execute and delete, but not change its access list or owner (POSIX: read and write for
// all, execute for all when anybody had it). False with the last system error set on failure.
bool GrantEveryoneModifyAccess(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CreateDir(const std::string& path);
bool RemoveFile(const std::string& path);
bool RemoveDir(const std::string& path);
// Creates the folder and every missing parent.
bool ForceDirectories(const std::string& path);
// The folder part of a path, without its last delimiter ("\\" or "/"); empty when it has none.
std::string FolderOf(const std::string& path);
// What a path names, in one look.
enum class TPathKind { None, File, ReadOnlyFile, Directory };
TPathKind KindOf(const std::string& path);
// False, with the system's access-denied error set, when the file is read-only (POSIX: nobody
// may write it), so that it is left alone as Windows leaves it.
bool CheckNotReadOnly(const std::string& path);
// Marks the file read-only (or writable again).
bool SetReadOnly(const std::string& path, bool readOnly);
// Copies the file over `target` (replacing it). False with the last system error set.
bool CopyFileReplacing(const std::string& source, const std::string& target);
// Moves `source` over `target` in one step (both in the same folder).
bool MoveReplacing(const std::string& source, const std::string& target);
// A second name for an existing file (same volume, where the file system has them).
bool MakeHardLink(const std::string& existing, const std::string& link);
// Makes the folder's entries (names made, moved or removed) durable where the platform needs
// that said (POSIX); Windows commits them with the file operations.
bool FlushFolder(const std::string& folder);
// Makes every write made so far to the volume holding `path` durable in one call, where the
// platform has one (POSIX syncfs). Where it has none (Windows) this returns false and files
// are to be flushed one by one.
bool FlushVolume(const std::string& path);
bool CanFlushVolume();
// Moves `replacement` over `target` in one step (both in the same folder), the replacement
// taking over the target's attributes and access list (POSIX: its mode and, where allowed,
// its owner). A read-only target is refused with the system's access-denied error.
bool ReplaceKeepingAttributes(const std::string& replacement, const std::string& target);
// Writes the bytes to a new file beside `path`, flushes it and moves it over `path` (see
// ReplaceKeepingAttributes), so that a failure part-way leaves the old file as it was. False
// with the last system error set on failure; the new file is then removed.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// For tests: writes fail (as on a full disk) once this many more bytes were written.
class ScopedWriteFailure {
public:
  explicit ScopedWriteFailure(int64_t bytesBeforeFailure);
  ~ScopedWriteFailure();
  ScopedWriteFailure(const ScopedWriteFailure&) = delete;
  ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};
// For tests: reads fail (as on a damaged disk) from the one that would pass this many more
// bytes on.
class ScopedReadFailure {
public:
  explicit ScopedReadFailure(int64_t bytesBeforeFailure);
  ~ScopedReadFailure();
  ScopedReadFailure(const ScopedReadFailure&) = delete;
  ScopedReadFailure& operator=(const ScopedReadFailure&) = delete;
};
// For tests: no hard links (as on a file system without them).
class ScopedNoHardLinks {
public:
  ScopedNoHardLinks();
  ~ScopedNoHardLinks();
  ScopedNoHardLinks(const ScopedNoHardLinks&) = delete;
  ScopedNoHardLinks& operator=(const ScopedNoHardLinks&) = delete;
};
// How many of `count` bytes may still be written or read (all of them unless a test limits it).
int64_t AllowedWrite(int64_t count);
int64_t AllowedRead(int64_t count);
bool HardLinksAllowed();
// TFile::CopyTo through a buffer (the backends' fallback; also while a test sets failures).
int64_t CopyThroughBuffer(TFile& from, TFile& to, int64_t count);
bool FailureSet();

// One entry of a directory search. Times are file times: 100 ns ticks since 1601, UTC.
struct TSearchRec {
  std::string Name;
  bool IsDirectory = false;
  int64_t Size = 0;
  int64_t LastWriteTime = 0;
};

// The entries of `folder` whose names match `mask` by the Windows wildcard rules
// ("*", "?", case-insensitive, "*.*" matches every name); "." and ".." are left out.
std::vector<TSearchRec> FindEntries(const std::string& folder, const std::string& mask);
// The entry of one path (as a search for that path finds it).
std::optional<TSearchRec> FindEntry(const std::string& path);
bool MatchesMask(std::string_view name, std::string_view mask);

// A file time as a local date-time value (days since 30 December 1899).
double FileTimeToLocalDateTime(int64_t fileTime);
// File-time ticks (of any zone) as a date-time value of the same zone.
double FileTicksToDateTime(int64_t ticks);
bool SetLastWriteTime(const std::string& path, int64_t fileTime);

}  // namespace Platform::Files
