/*
 * Reads POSIX permission bits and owners with stat and sets modes with chmod; the desktop scope
 * does nothing on this side.
 */
#include "FileSecurity.h"

#include <sys/stat.h>

#include <cstdio>

namespace TestSupport {

uint32_t FileMode(const std::string& path) {
  struct stat st;
  // The mask 07777 keeps the permission, set-id and sticky bits; a failed stat gives 0xFFFFFFFF.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

bool SetFileMode(const std::string& path, uint32_t mode) { return chmod(path.c_str(), mode) == 0; }

std::vector<std::string> AccessEntries(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {"unreadable"};
  char text[64];
  std::snprintf(text, sizeof text, "mode:%04o uid:%u gid:%u", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
  return {text};
}

TScopedUserDesktop::TScopedUserDesktop() = default;
TScopedUserDesktop::~TScopedUserDesktop() = default;
void TScopedUserDesktop::Set(const std::string&) {}

}  // namespace TestSupport
