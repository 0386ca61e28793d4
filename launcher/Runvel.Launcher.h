#pragma once
// The medium's launcher: the update wizard first, then the full installer, each only when
// it is on the medium, each waited for.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Runvel::Launcher {

// Starts a program and waits for it (the shell's execute-and-wait, replaceable in tests).
using TExecute = std::function<bool(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                                    uint32_t timeoutMs)>;

bool ShellExecuteAndWait(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                         uint32_t timeoutMs);

// Runs "kalor\Zemblo.exe" with the launcher's own arguments and then "info\install.exe" of the
// medium folder (with its trailing delimiter). A declined elevation prompt (error 1223) ends
// the run quietly; other errors leave it. The result is the exit code for scripts: the
// wizard's when it is not 0, else the installer's (2, "cancelled by the user", after a
// declined prompt).
int RunMedium(const std::string& folder, const std::vector<std::string>& args = {},
              const TExecute& execute = ShellExecuteAndWait);

// An argument as the Windows command line carries it (quoted where it has blanks or quotes).
std::string QuoteArgument(const std::string& arg);

}  // namespace Runvel::Launcher
