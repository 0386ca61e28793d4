#include "Platform.Process.h"

#include <mutex>
#include <utility>

namespace Platform::Process {

std::string SystemExecutablePath();
std::vector<std::string> SystemCommandLineArgs();

namespace {
std::mutex gLock;
std::optional<std::string> gPath;
std::optional<std::vector<std::string>> gArgs;
}  // namespace

std::string ExecutablePath() {
  {
    std::lock_guard guard(gLock);
    if (gPath) return *gPath;
  }
  return SystemExecutablePath();
}

std::vector<std::string> CommandLineArgs() {
  {
    std::lock_guard guard(gLock);
    if (gArgs) return *gArgs;
  }
  return SystemCommandLineArgs();
}

ScopedExecutablePath::ScopedExecutablePath(std::string path) {
  std::lock_guard guard(gLock);
  FPrevious = std::exchange(gPath, std::move(path));
}
ScopedExecutablePath::~ScopedExecutablePath() {
  std::lock_guard guard(gLock);
  gPath = FPrevious;
}

ScopedCommandLineArgs::ScopedCommandLineArgs(std::vector<std::string> args) {
  std::lock_guard guard(gLock);
  FPrevious = std::exchange(gArgs, std::move(args));
}
ScopedCommandLineArgs::~ScopedCommandLineArgs() {
  std::lock_guard guard(gLock);
  gArgs = FPrevious;
}

}  // namespace Platform::Process
