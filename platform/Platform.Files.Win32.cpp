/*
 * Implements the same file layer over the wide-character Win32 API, converting each path with
 * Win32::WidePath. TFile keeps a HANDLE cast to intptr_t in FHandle, -1 when closed. The test
 * budgets from AllowedRead and AllowedWrite turn into ERROR_READ_FAULT and ERROR_DISK_FULL, and
 * every failure leaves its code in the thread's last error. File-time ticks are FILETIME values as
 * they are, flushing a folder does nothing and flushing a volume is reported as unavailable.
 */
#include "Platform.Files.h"

#include <algorithm>
#include <vector>

#include <utility>

#include "Platform.ScopedHandle.h"
#include "Platform.Windows.h"

namespace Platform::Files {

namespace {

// Search handles are closed with FindClose; FindFirstFileW returns INVALID_HANDLE_VALUE on
// failure.
struct FindTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { FindClose(h); }
};

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Joins the two 32-bit halves into one tick count.
int64_t ToInt64(FILETIME ft) { return static_cast<int64_t>((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }

// Size and time come straight from the search data; no second call is made.
TSearchRec ToRec(const WIN32_FIND_DATAW& d) {
  TSearchRec r;
  r.Name = Win32::Narrow(d.cFileName);
  r.IsDirectory = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  r.Size = static_cast<int64_t>((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
  r.LastWriteTime = ToInt64(d.ftLastWriteTime);
  return r;
}

// INVALID_FILE_ATTRIBUTES when the path is missing or cannot be read.
DWORD Attributes(const std::string& path) { return GetFileAttributesW(Win32::WidePath(path).c_str()); }

}  // namespace

// The low two bits index kAccess, with 3 falling back to read only; bits 4 to 7 index kShare,
// where 0, 1 and anything from 5 up mean no sharing. Example: mode 0x22 opens for read and write
// and lets others read. CREATE_ALWAYS empties an existing file.
TFile TFile::Open(const std::string& path, uint16_t mode) {
  static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD kShare[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  bool create = (mode & fmCreate) == fmCreate;
  DWORD access = create ? GENERIC_READ | GENERIC_WRITE : kAccess[(mode & 3) < 3 ? (mode & 3) : 0];
  DWORD share = kShare[((mode & 0xF0) >> 4) < 5 ? ((mode & 0xF0) >> 4) : 0];
  if (create && (mode & 0xF0) == 0) share = 0;
  HANDLE h = CreateFileW(Win32::WidePath(path).c_str(), access, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  TFile f;
  // Only a valid handle is stored, so a failed open leaves FHandle at -1.
  if (h != INVALID_HANDLE_VALUE) f.FHandle = reinterpret_cast<intptr_t>(h);
  return f;
}

// The OVERLAPPED offset makes each ReadFile read at that position. Pieces are capped at 1 << 30
// bytes to fit a DWORD, and ERROR_HANDLE_EOF returns the bytes read so far.
int64_t TFile::ReadAt(void* buffer, int64_t count, int64_t offset) {
  if (count > 0 && AllowedRead(count) < count) {  // the failure comes with the read that crosses it
    SetLastError(ERROR_READ_FAULT);
    return -1;
  }
  int64_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset + done));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset + done) >> 32);
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    if (!ReadFile(H(FHandle), static_cast<char*>(buffer) + done, want, &n, &at))
      return GetLastError() == ERROR_HANDLE_EOF ? done : -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

void TFile::StartWriteback(int64_t, int64_t) {}  // the cache manager writes behind by itself

// -1 when the size cannot be read.
int64_t TFile::Size() const {
  LARGE_INTEGER size;
  return GetFileSizeEx(H(FHandle), &size) ? size.QuadPart : -1;
}

// One ReadFile call, with no loop, so a short read is returned as it is and 0 means end of file.
int64_t TFile::Read(void* buffer, int64_t count) {
  if (count > 0 && AllowedRead(count) < count) {  // the failure comes with the read that crosses it
    SetLastError(ERROR_READ_FAULT);
    return -1;
  }
  DWORD done = 0;
  if (!ReadFile(H(FHandle), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
  return done;
}

// Copies at most one buffer through Read and Write on each call.
int64_t TFile::CopyTo(TFile& to, int64_t count) { return CopyThroughBuffer(*this, to, count); }

// A single WriteFile with the budgeted part; a budget of 0 skips the call. Example: budget 10 and
// count 25 write 10 bytes, set ERROR_DISK_FULL and return 10.
int64_t TFile::Write(const void* buffer, int64_t count) {
  int64_t allowed = AllowedWrite(count);
  DWORD done = 0;
  if (allowed > 0 && !WriteFile(H(FHandle), buffer, static_cast<DWORD>(allowed), &done, nullptr)) return -1;
  if (allowed < count) {
    SetLastError(ERROR_DISK_FULL);
    return done > 0 ? static_cast<int64_t>(done) : -1;
  }
  return done;
}

bool TFile::Flush() { return FlushFileBuffers(H(FHandle)); }

int64_t TFile::Seek(int64_t offset, TSeekOrigin origin) {
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  DWORD method = origin == TSeekOrigin::Begin ? FILE_BEGIN : origin == TSeekOrigin::Current ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(H(FHandle), distance, &result, method)) return -1;
  return result.QuadPart;
}

// SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to size first and then
// back to the old position, clamped to the new end. Example: position 100 and size 40 end at 40;
// position 10 stays 10.
bool TFile::SetSize(int64_t size) {
  int64_t pos = Seek(0, TSeekOrigin::Current);
  if (Seek(size, TSeekOrigin::Begin) < 0 || !SetEndOfFile(H(FHandle))) return false;
  return Seek(pos < size ? pos : size, TSeekOrigin::Begin) >= 0;
}

void TFile::Close() {
  if (FHandle != -1) CloseHandle(H(std::exchange(FHandle, -1)));
}

bool FileExists(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Fails when the path exists or its parent is missing.
bool CreateDir(const std::string& path) { return CreateDirectoryW(Win32::WidePath(path).c_str(), nullptr); }
bool RemoveFile(const std::string& path) { return DeleteFileW(Win32::WidePath(path).c_str()); }
// CreateHardLinkW takes the new link first and the existing file second.
bool MakeHardLink(const std::string& existing, const std::string& link) {
  if (!HardLinksAllowed()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return CreateHardLinkW(Win32::WidePath(link).c_str(), Win32::WidePath(existing).c_str(), nullptr);
}
// Does nothing; the renames here pass MOVEFILE_WRITE_THROUGH instead.
bool FlushFolder(const std::string&) { return true; }
// Flushing a whole volume needs administrator rights on Windows.
bool FlushVolume(const std::string&) { return false; }
// Matches FlushVolume, which never succeeds here.
bool CanFlushVolume() { return false; }
// Without MOVEFILE_COPY_ALLOWED a move to another volume fails; write-through returns only after
// the move is flushed.
bool MoveReplacing(const std::string& source, const std::string& target) {
  return MoveFileExW(Win32::WidePath(source).c_str(), Win32::WidePath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Refuses a read-only target, then gives the replacement the target's access list and its hidden,
// system, archive and not-indexed attributes before the move. FILE_ATTRIBUTE_NORMAL stands for
// none of them, which also clears any read-only bit on the replacement. A missing target means a
// plain move.
bool ReplaceKeepingAttributes(const std::string& replacement, const std::string& target) {
  std::wstring r = Win32::WidePath(replacement), t = Win32::WidePath(target);
  DWORD attributes = GetFileAttributesW(t.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    DWORD needed = 0;
    // The first call only asks for the size. When the list cannot be read, the replacement keeps
    // its own and the move goes ahead; only a failed SetFileSecurityW stops it.
    GetFileSecurityW(t.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<BYTE> sd(needed);
    if (needed && GetFileSecurityW(t.c_str(), DACL_SECURITY_INFORMATION, sd.data(), needed, &needed) &&
        !SetFileSecurityW(r.c_str(), DACL_SECURITY_INFORMATION, sd.data()))
      return false;
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (!SetFileAttributesW(r.c_str(), (attributes & kKept) ? (attributes & kKept) : FILE_ATTRIBUTE_NORMAL)) return false;
  }
  return MoveFileExW(r.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool RemoveDir(const std::string& path) { return RemoveDirectoryW(Win32::WidePath(path).c_str()); }

// The mask is matched by FindFirstFileW, not by MatchesMask. An empty folder searches the current
// directory, and no match gives an empty list.
std::vector<TSearchRec> FindEntries(const std::string& folder, const std::string& mask) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += mask;
  std::vector<TSearchRec> out;
  WIN32_FIND_DATAW d;
  ScopedHandle<FindTraits> find(FindFirstFileW(Win32::WidePath(pattern).c_str(), &d));
  if (!find) return out;
  do {
    if (wcscmp(d.cFileName, L".") != 0 && wcscmp(d.cFileName, L"..") != 0) out.push_back(ToRec(d));
  } while (FindNextFileW(find.Get(), &d));
  return out;
}

// The path may hold wildcards; only the first match is returned.
std::optional<TSearchRec> FindEntry(const std::string& path) {
  WIN32_FIND_DATAW d;
  ScopedHandle<FindTraits> find(FindFirstFileW(Win32::WidePath(path).c_str(), &d));
  if (!find) return std::nullopt;
  return ToRec(d);
}

// Returns 0 when the conversion fails.
double FileTimeToLocalDateTime(int64_t fileTime) {
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32);
  if (!FileTimeToLocalFileTime(&utc, &local)) return 0;
  return FileTicksToDateTime(ToInt64(local));
}

// FILE_WRITE_ATTRIBUTES is all SetFileTime needs, and FILE_FLAG_BACKUP_SEMANTICS lets directories
// open too; the null pointers leave creation and access times unchanged.
bool SetLastWriteTime(const std::string& path, int64_t fileTime) {
  HANDLE h = CreateFileW(Win32::WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(fileTime);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32);
  BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  return ok;
}

TPathKind KindOf(const std::string& path) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return TPathKind::None;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return TPathKind::Directory;
  return (a & FILE_ATTRIBUTE_READONLY) ? TPathKind::ReadOnlyFile : TPathKind::File;
}

// A missing path counts as not read-only.
bool CheckNotReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Win32::WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

// Only the read-only bit changes; the other attributes are written back as read.
bool SetReadOnly(const std::string& path, bool readOnly) {
  std::wstring w = Win32::WidePath(path);
  DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesW(w.c_str(), attributes);
}

bool CopyFileReplacing(const std::string& source, const std::string& target) {
  // FALSE lets the copy overwrite an existing target.
  return CopyFileW(Win32::WidePath(source).c_str(), Win32::WidePath(target).c_str(), FALSE);
}

// Replaces the file's whole access list with the single entry. The 1000-byte buffer holds the list
// header and that one entry.
bool GrantEveryoneModifyAccess(const std::string& path) {
  // One access-allowed entry for Everyone (S-1-1-0) in a fresh access list.
  alignas(DWORD) BYTE aclBuffer[1000];
  PACL acl = reinterpret_cast<PACL>(aclBuffer);
  if (!InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION2)) return false;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
  // "Modify": no WRITE_DAC or WRITE_OWNER, so no user can take the client's files over.
  constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  bool ok = AddAccessAllowedAce(acl, ACL_REVISION2, kModify, everyone);
  SECURITY_DESCRIPTOR sd;
  // TRUE marks the list present and FALSE marks it not defaulted.
  ok = ok && InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) && SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
       SetFileSecurityW(Win32::WidePath(path).c_str(), DACL_SECURITY_INFORMATION, &sd);
  // FreeSid may change the last error, so the code of the failing call is kept and restored.
  DWORD error = GetLastError();
  FreeSid(everyone);
  SetLastError(error);
  return ok;
}

}  // namespace Platform::Files
