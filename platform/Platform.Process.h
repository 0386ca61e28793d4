#pragma once
// The running program: its own path and its command-line arguments.
#include <optional>
#include <string>
#include <vector>

namespace Platform::Process {

// The full path of the program's executable.
std::string ExecutablePath();
// The arguments after the program name, as the platform splits the command line.
std::vector<std::string> CommandLineArgs();

class ScopedExecutablePath {
public:
  explicit ScopedExecutablePath(std::string path);
  ~ScopedExecutablePath();
  ScopedExecutablePath(const ScopedExecutablePath&) = delete;
  ScopedExecutablePath& operator=(const ScopedExecutablePath&) = delete;

private:
  std::optional<std::string> FPrevious;
};

class ScopedCommandLineArgs {
public:
  explicit ScopedCommandLineArgs(std::vector<std::string> args);
  ~ScopedCommandLineArgs();
  ScopedCommandLineArgs(const ScopedCommandLineArgs&) = delete;
  ScopedCommandLineArgs& operator=(const ScopedCommandLineArgs&) = delete;

private:
  std::optional<std::vector<std::string>> FPrevious;
};

}  // namespace Platform::Process
