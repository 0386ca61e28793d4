#include "Platform.Folders.h"

#include <map>
#include <mutex>

namespace Platform::Folders {

std::optional<std::string> SystemSpecialFolder(int csidl);
std::optional<std::string> SystemTempFolder();

namespace {
std::mutex gLock;
std::map<int, std::string> gFolders;
std::optional<std::string> gTemp;
}  // namespace

std::optional<std::string> SpecialFolder(int csidl) {
  {
    std::lock_guard guard(gLock);
    auto it = gFolders.find(csidl);
    if (it != gFolders.end()) return it->second;
  }
  return SystemSpecialFolder(csidl);
}

std::optional<std::string> TempFolder() {
  {
    std::lock_guard guard(gLock);
    if (gTemp) return gTemp;
  }
  return SystemTempFolder();
}

ScopedSpecialFolder::ScopedSpecialFolder(int csidl, std::string path) : FId(csidl) {
  std::lock_guard guard(gLock);
  auto it = gFolders.find(csidl);
  if (it != gFolders.end()) FPrevious = it->second;
  gFolders[csidl] = std::move(path);
}

ScopedSpecialFolder::~ScopedSpecialFolder() {
  std::lock_guard guard(gLock);
  if (FPrevious) gFolders[FId] = *FPrevious;
  else gFolders.erase(FId);
}

ScopedTempFolder::ScopedTempFolder(std::string path) {
  std::lock_guard guard(gLock);
  FPrevious = gTemp;
  gTemp = std::move(path);
}

ScopedTempFolder::~ScopedTempFolder() {
  std::lock_guard guard(gLock);
  gTemp = FPrevious;
}

}  // namespace Platform::Folders
