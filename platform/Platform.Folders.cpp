/*
 * Special-folder lookups first consult a lock-guarded map of test overrides and only then ask the
 * platform; the temporary folder does the same through gTempFolder. ScopedSpecialFolder installs
 * an override, and its destructor restores whatever value was there before, so nested scopes for
 * the same number must end in reverse order.
 */
#include "Platform.Folders.h"

#include <map>
#include <mutex>

namespace Platform::Folders {

std::optional<std::string> SystemSpecialFolder(int csidl);
std::optional<std::string> SystemTempFolder();

namespace {
std::mutex gLock;
std::map<int, std::string> gFolders;
}  // namespace

TOverride<std::string> gTempFolder;

std::optional<std::string> SpecialFolder(int csidl) {
  {
    std::lock_guard guard(gLock);
    auto it = gFolders.find(csidl);
    // The override is copied out while the lock is held; the platform is asked only after the lock
    // is released.
    if (it != gFolders.end()) return it->second;
  }
  return SystemSpecialFolder(csidl);
}

std::optional<std::string> TempFolder() {
  if (auto temp = gTempFolder.Get()) return temp;
  return SystemTempFolder();
}

ScopedSpecialFolder::ScopedSpecialFolder(int csidl, std::string path) : FId(csidl) {
  std::lock_guard guard(gLock);
  auto it = gFolders.find(csidl);
  // The earlier override is remembered so that the destructor can put it back instead of erasing
  // the entry.
  if (it != gFolders.end()) FPrevious = it->second;
  gFolders[csidl] = std::move(path);
}

ScopedSpecialFolder::~ScopedSpecialFolder() {
  std::lock_guard guard(gLock);
  if (FPrevious) gFolders[FId] = *FPrevious;
  else gFolders.erase(FId);
}

}  // namespace Platform::Folders
