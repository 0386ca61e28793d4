#include "Platform.Sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform::Sync {

namespace {

// A named mutex is a lock on a file in the runtime folder; it "exists" while some open
// description of the file holds the lock.
std::string LockPath(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/" + name + ".lock";
}

}  // namespace

bool NamedMutexExists(const std::string& name) {
  int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

TNamedMutex::TNamedMutex(const std::string& name) : FHandle(open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (FHandle >= 0) flock(static_cast<int>(FHandle), LOCK_EX | LOCK_NB);
}

TNamedMutex::~TNamedMutex() {
  if (FHandle >= 0) close(static_cast<int>(FHandle));
}

}  // namespace Platform::Sync
