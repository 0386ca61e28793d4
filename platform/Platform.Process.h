#pragma once
// The running program: its own path and its command-line arguments.
#include "Platform.Override.h"
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Process {

// The full path of the program's executable.
std::string ExecutablePath();
// The arguments after the program name, as the platform splits the command line.
std::vector<std::string> CommandLineArgs();
// Writes text to the console the program was started from, or to its standard output when
// that leads to a file or a pipe; false when there is neither (a program started from the
// desktop), so that the caller shows the text another way.
bool WriteToConsole(const std::string& text);
// The most memory the process has held at once, in KiB (its peak resident or working set).
int64_t PeakMemoryKb();

extern TOverride<std::string> gExecutablePath;
extern TOverride<std::vector<std::string>> gCommandLineArgs;

class ScopedExecutablePath : TScopedOverride<std::string> {
public:
  explicit ScopedExecutablePath(std::string path) : TScopedOverride(gExecutablePath, std::move(path)) {}
};

class ScopedCommandLineArgs : TScopedOverride<std::vector<std::string>> {
public:
  explicit ScopedCommandLineArgs(std::vector<std::string> args) : TScopedOverride(gCommandLineArgs, std::move(args)) {}
};

}  // namespace Platform::Process
