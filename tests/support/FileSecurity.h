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

}  // namespace TestSupport
