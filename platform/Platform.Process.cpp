/*
 * Each query returns the test override when one is set and otherwise asks the platform backend.
 */
#include "Platform.Process.h"

namespace Platform::Process {

std::string SystemExecutablePath();
std::vector<std::string> SystemCommandLineArgs();

TOverride<std::string> gExecutablePath;
TOverride<std::vector<std::string>> gCommandLineArgs;

// value_or evaluates its argument first, so the system path is read even when an override exists.
std::string ExecutablePath() { return gExecutablePath.Get().value_or(SystemExecutablePath()); }

std::vector<std::string> CommandLineArgs() {
  if (auto args = gCommandLineArgs.Get()) return *args;
  return SystemCommandLineArgs();
}

}  // namespace Platform::Process
