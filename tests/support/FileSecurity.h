#pragma once
// Reads a file's attributes and access list straight from the system, apart from the code
// under test, so that tests can check what the program left on a file.
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

// Win32: the file attributes; POSIX: the permission bits of the mode.
uint32_t FileMode(const std::string& path);
bool SetFileMode(const std::string& path, uint32_t mode);
// Win32: "SID:mask" for each access-allowed entry of the access list, in order (hex mask);
// POSIX: the permission bits and the owner, "mode:0640 uid:0 gid:0".
std::vector<std::string> AccessEntries(const std::string& path);

// Points the user's desktop folder of the system's shell at `path` for the object's lifetime
// (Windows: "User Shell Folders", which Wine's shell copies into "Shell Folders" whenever
// it looks a special folder up, also from its explorer process, at any time); POSIX: nothing.
class TScopedUserDesktop {
public:
  TScopedUserDesktop();
  ~TScopedUserDesktop();
  TScopedUserDesktop(const TScopedUserDesktop&) = delete;
  TScopedUserDesktop& operator=(const TScopedUserDesktop&) = delete;
  void Set(const std::string& path);

private:
  bool FSaved = false;
  uint32_t FType = 0;
  std::vector<uint8_t> FData;
};

}  // namespace TestSupport
