#pragma once
// The wizard's command line for unattended use, and the exit codes that scripts read.
#include <string>
#include <vector>

namespace Update::CommandLine {

// The process's exit code, the same in every mode.
enum class TExitCode : int {
  Done = 0,                // updated (or rolled back)
  BadCommandLine = 1,      // or an unreadable package; nothing touched
  Cancelled = 2,           // by the user
  ClientRunning = 3,       // nothing touched
  FailedAndRolledBack = 4, // the client is as before
  NoClient = 5,            // no installed client found; nothing touched
  NotVerified = 6,         // the package failed its manifest; nothing touched
  NothingToRollBack = 7,
};

enum class TMode {
  Window,      // the wizard as without switches
  Silent,      // the window shows the progress only
  VerySilent,  // no window, no message boxes
};

struct TOptions {
  TMode Mode = TMode::Window;
  bool Rollback = false;  // undo the newest update not rolled back yet
  bool MakeManifest = false;
  bool Help = false;
  std::string LogFile;  // empty: only the run's own log
};

struct TParsed {
  TOptions Options;
  std::string Error;  // empty when the arguments are good
};

// Reads the arguments after the program name: switches after "/" or "-", in any letter case.
// The client's own "portable" switch is accepted (the client information reads it).
TParsed Parse(const std::vector<std::string>& args);

// What an exit code means, as the usage lists it.
std::string Describe(TExitCode code);

// The usage, with the switches and the exit codes.
std::string UsageText();

}  // namespace Update::CommandLine
