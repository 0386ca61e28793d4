/*
 * Headless POSIX versions of the shell services. Icon queries return fixed values and shortcuts
 * are written as desktop-entry files. Programs are started with posix_spawn and polled until they
 * exit or time out, and documents go to a test hook or to xdg-open.
 */
#include "Platform.Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>
#include <filesystem>
#include <fstream>

#include "Platform.Folders.h"
#include "rtl/Rtl.Exceptions.h"

// environ is passed to both spawns, so children inherit this process's environment.
extern char** environ;

namespace Platform::Shell {

namespace fs = std::filesystem;

// No shell icon list here; trees show no icons.
TImageList SystemSmallImageList() { return {}; }

// Stand-ins that keep folders and files apart for the headless tree.
int FileIconIndex(const std::string& path) { return !path.empty() && path.back() == '/' ? 0 : 1; }

int AppendAssociatedIcon(intptr_t, const std::string&) { return -1; }

// A desktop entry of the link kind stands for the shell's shortcut file.
int32_t SaveShortcut(const std::string& target, const std::string& workingFolder, const std::string& linkPath) {
  std::ofstream out(linkPath, std::ios::binary | std::ios::trunc);
  out << "[Desktop Entry]\nType=Link\nName=" << fs::path(target).filename().string() << "\nURL=file://" << target
      << "\nPath=" << workingFolder << "\n";
  out.close();
  // Returns 0 on success, otherwise a negated errno, with EIO when none was set.
  return out ? 0 : -(errno ? errno : EIO);
}

bool ShellExecuteAndWait(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                         uint32_t timeoutMs) {
  std::vector<std::string> args{file};
  // parameters go as one single argument, not split at spaces, since no shell parses them.
  if (!parameters.empty()) args.push_back(parameters);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error code rather than setting errno, so that code is what gets
  // raised.
  if (int rc = posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) Rtl::RaiseOSError(rc);
  // A timeoutMs of 0 still checks the child once before giving up.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs, so the loop polls every 10 ms.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A child ended by a signal reports exit code 1.
      if (exitCode) *exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 1u;
      return true;
    }
    if (done < 0 && errno != EINTR) Rtl::RaiseLastOSError();
    // On timeout the child is left running and is not reaped.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Only the extension decides; the file's bytes are not read.
bool IsExecutableContent(const std::string& path) { return HasExecutableExtension(path); }

void OpenDocument(const std::string& path) {
  // A test hook that is set and non-empty replaces the opener.
  if (auto open = gOpenDocument.Get(); open && *open) return (*open)(path);
  // The desktop's opener, left to run on its own.
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    // A detached thread waits for the child so that it does not stay a zombie; a failed spawn is
    // ignored.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
}

}  // namespace Platform::Shell
