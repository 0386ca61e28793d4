/*
 * Implements the file layer on POSIX. TFile keeps a file descriptor in FHandle, which is -1 when
 * closed, and the free functions cover existence checks, listing, renames, permissions and
 * timestamps. Each read and write first takes its byte count from the shared test budgets through
 * AllowedRead and AllowedWrite, so an exhausted budget turns into EIO or ENOSPC. Times are passed
 * around as file-time ticks of 100 ns and converted to and from timespec through kUnixEpochTicks.
 * Failures leave their reason in errno.
 */
#include "Platform.Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "Platform.ScopedHandle.h"

namespace Platform::Files {

namespace {

// Lets ScopedHandle close a DIR* from opendir; nullptr is what opendir returns on failure, so
// nothing is closed then.
struct DirTraits {
  using Handle = DIR*;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { closedir(h); }
};

// Equals 11644473600 seconds times 10,000,000 ticks per second.
constexpr int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in file-time ticks

// Example: tv_sec 1 and tv_nsec 250 give kUnixEpochTicks + 10000000 + 2; the part below 100 ns is
// dropped.
int64_t ToFileTime(const struct timespec& t) { return kUnixEpochTicks + int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100; }

// stat follows symbolic links, so a link reports its target; an entry whose stat fails yields
// nullopt. The name is passed apart from the path so FindEntries can store just the entry name.
std::optional<TSearchRec> Stat(const std::string& path, std::string name) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  TSearchRec r;
  r.Name = std::move(name);
  r.IsDirectory = S_ISDIR(st.st_mode);
  r.Size = r.IsDirectory ? 0 : st.st_size;
  r.LastWriteTime = ToFileTime(st.st_mtim);
  return r;
}

}  // namespace

// fmCreate wins only when all of its bits are set; otherwise the low two bits choose the access,
// and any higher sharing bits have no effect here. The 0644 mode applies only when O_CREAT creates
// the file and is reduced by the umask.
TFile TFile::Open(const std::string& path, uint16_t mode) {
  int flags;
  if ((mode & fmCreate) == fmCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
  else if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  else if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  else flags = O_RDONLY;
  TFile f;
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd >= 0) {
    struct stat st;
    // open succeeds on a directory with O_RDONLY, so a directory is rejected here; errno is set
    // after close so close cannot overwrite it.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      errno = EISDIR;
      return f;
    }
    f.FHandle = fd;
  }
  return f;
}

// pread leaves the file position unchanged. The loop retries short reads and EINTR, so fewer than
// count bytes come back only at end of file; any error returns -1 even after a partial read.
int64_t TFile::ReadAt(void* buffer, int64_t count, int64_t offset) {
  if (count > 0 && AllowedRead(count) < count) {  // the failure comes with the read that crosses it
    errno = EIO;
    return -1;
  }
  int64_t done = 0;
  while (done < count) {
    ssize_t n = pread(static_cast<int>(FHandle), static_cast<char*>(buffer) + done, static_cast<size_t>(count - done),
                      static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Only starts writeback and does not wait, so it gives no durability; Flush does that. Without the
// macro it does nothing, and the casts silence unused-parameter warnings.
void TFile::StartWriteback(int64_t offset, int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(static_cast<int>(FHandle), offset, length, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(offset);
  static_cast<void>(length);
#endif
}

int64_t TFile::Size() const {
  struct stat st;
  return fstat(static_cast<int>(FHandle), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Same loop as ReadAt, but read advances the file position.
int64_t TFile::Read(void* buffer, int64_t count) {
  if (count > 0 && AllowedRead(count) < count) {  // the failure comes with the read that crosses it
    errno = EIO;
    return -1;
  }
  int64_t done = 0;
  while (done < count) {
    ssize_t n = read(static_cast<int>(FHandle), static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

// With null offsets copy_file_range uses and advances both files' positions and copies at most
// count bytes in one call, returning 0 at source end. While a test budget is set it is skipped, so
// the copy goes through Read and Write where the budgets apply.
int64_t TFile::CopyTo(TFile& to, int64_t count) {
  if (!FailureSet()) {
    for (;;) {
      const ssize_t n = copy_file_range(static_cast<int>(FHandle), nullptr, static_cast<int>(to.FHandle), nullptr,
                                        static_cast<size_t>(count), 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      // Not between these files (another file system, an old kernel): through a buffer.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
      break;
    }
  }
  return CopyThroughBuffer(*this, to, count);
}

// Writes only the budgeted part. Example: budget 10 and count 25 write 10 bytes, set ENOSPC and
// return 10; with budget 0 nothing is written and -1 is returned.
int64_t TFile::Write(const void* buffer, int64_t count) {
  int64_t allowed = AllowedWrite(count);
  int64_t done = 0;
  while (done < allowed) {
    ssize_t n = write(static_cast<int>(FHandle), static_cast<const char*>(buffer) + done, static_cast<size_t>(allowed - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? done : -1;
    done += n;
  }
  if (allowed < count) {
    errno = ENOSPC;
    return done > 0 ? done : -1;
  }
  return done;
}

// Makes this file's data durable; the directory entry needs FlushFolder.
bool TFile::Flush() { return fsync(static_cast<int>(FHandle)) == 0; }

int64_t TFile::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
  return lseek(static_cast<int>(FHandle), offset, whence);
}

// ftruncate leaves the position alone, so when the file shrinks below it the position is moved to
// the new end. Example: position 100 and size 40 end at 40.
bool TFile::SetSize(int64_t size) {
  int64_t pos = Seek(0, TSeekOrigin::Current);
  if (ftruncate(static_cast<int>(FHandle), size) != 0) return false;
  return pos <= size || Seek(size, TSeekOrigin::Begin) >= 0;
}

// FHandle is set to -1 before close, so a second Close cannot close a reused descriptor number.
void TFile::Close() {
  if (FHandle != -1) close(static_cast<int>(std::exchange(FHandle, -1)));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Fails when the parent is missing or the path exists; ForceDirectories handles both.
bool CreateDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }
bool MakeHardLink(const std::string& existing, const std::string& link) {
  if (!HardLinksAllowed()) {
    errno = EPERM;
    return false;
  }
  return ::link(existing.c_str(), link.c_str()) == 0;
}
// Syncing the directory makes a create or rename inside it durable. An empty folder means the
// current directory, which is what FolderOf returns for a bare name.
bool FlushFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}
// syncfs flushes the whole file system holding path.
bool FlushVolume(const std::string& path) {
  int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = syncfs(fd) == 0;
  close(fd);
  return ok;
}
bool CanFlushVolume() { return true; }
bool RemoveDir(const std::string& path) { return rmdir(path.c_str()) == 0; }
// Replaces the target in one step, but only within one file system.
bool MoveReplacing(const std::string& source, const std::string& target) {
  return rename(source.c_str(), target.c_str()) == 0;
}

// Gives the replacement the target's permission bits and, where allowed, its owner and group
// before the rename. The no-write-bit test looks at the mode alone, so even root is refused; a
// missing target means a plain rename. The negated chown result is only discarded.
bool ReplaceKeepingAttributes(const std::string& replacement, const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    // Read-only for everyone is the nearest to the read-only attribute; root is refused too.
    if ((st.st_mode & 0222) == 0) {
      errno = EACCES;
      return false;
    }
    if (chmod(replacement.c_str(), st.st_mode & 07777) != 0) return false;
    // Only a privileged process may give the file away; the group is kept where allowed.
    if (chown(replacement.c_str(), st.st_uid, st.st_gid) != 0)
      static_cast<void>(!chown(replacement.c_str(), static_cast<uid_t>(-1), st.st_gid));
  }
  return rename(replacement.c_str(), target.c_str()) == 0;
}

// Listing order is whatever readdir yields. Entries are filtered by MatchesMask,
// case-insensitively, and an entry whose stat fails is left out.
std::vector<TSearchRec> FindEntries(const std::string& folder, const std::string& mask) {
  std::vector<TSearchRec> out;
  std::string base = folder.empty() ? "." : folder;
  ScopedHandle<DirTraits> dir(opendir(base.c_str()));
  if (!dir) return out;
  if (base.back() != '/') base += '/';
  while (dirent* e = readdir(dir.Get())) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !MatchesMask(name, mask)) continue;
    if (auto r = Stat(base + name, name)) out.push_back(std::move(*r));
  }
  return out;
}

// The name is the part after the last '/'; the path is not treated as a pattern.
std::optional<TSearchRec> FindEntry(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return Stat(path, slash == std::string::npos ? path : path.substr(slash + 1));
}

// localtime_r gives the offset in force at that moment, daylight saving included. Example: an
// offset of 3600 seconds adds 36000000000 ticks.
double FileTimeToLocalDateTime(int64_t fileTime) {
  time_t seconds = static_cast<time_t>((fileTime - kUnixEpochTicks) / 10000000);
  struct tm local;
  localtime_r(&seconds, &local);
  return FileTicksToDateTime(fileTime + int64_t(local.tm_gmtoff) * 10000000);
}

// UTIME_OMIT leaves the access time as it is. Example: kUnixEpochTicks + 15000000 gives 1 second
// and 500000000 ns. Flag 0 follows symbolic links.
bool SetLastWriteTime(const std::string& path, int64_t fileTime) {
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = static_cast<time_t>((fileTime - kUnixEpochTicks) / 10000000);
  times[1].tv_nsec = static_cast<long>((fileTime - kUnixEpochTicks) % 10000000 * 100);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TPathKind KindOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return TPathKind::None;
  if (S_ISDIR(st.st_mode)) return TPathKind::Directory;
  // A file counts as read-only when nobody has a write bit.
  return (st.st_mode & 0222) == 0 ? TPathKind::ReadOnlyFile : TPathKind::File;
}

// A missing path counts as not read-only.
bool CheckNotReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

// Setting clears all three write bits; clearing restores only the owner's. Example: 0664 becomes
// 0444, then 0644.
bool SetReadOnly(const std::string& path, bool readOnly) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  mode_t mode = readOnly ? st.st_mode & ~mode_t(0222) : st.st_mode | 0200;
  return chmod(path.c_str(), mode & 07777) == 0;
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
  std::error_code ec;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  // On POSIX the error_code value is an errno number.
  if (ec) errno = ec.value();
  return !ec;
}

// Adds read and write for everyone and adds execute for everyone only when some execute bit was
// already set. Example: 0750 becomes 0777 and 0600 becomes 0666.
bool GrantEveryoneModifyAccess(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  mode_t mode = (st.st_mode & 07777) | 0666;
  if (st.st_mode & 0111) mode |= 0111;
  return chmod(path.c_str(), mode) == 0;
}

}  // namespace Platform::Files
