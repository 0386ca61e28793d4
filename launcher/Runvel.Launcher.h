#pragma once
// The medium's launcher: the update wizard first, then the full installer, each only when
// it is on the medium, each waited for.
#include <cstdint>
#include <functional>
#include <string>

namespace Runvel::Launcher {

// Starts a program and waits for it (the shell's execute-and-wait, replaceable in tests).
using TExecute = std::function<bool(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                                    uint32_t timeoutMs)>;

bool ShellExecuteAndWait(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                         uint32_t timeoutMs);

// Runs "kalor\Zemblo.exe" and then "info\install.exe" of the medium folder (with its
// trailing delimiter). A declined elevation prompt (error 1223) ends the run quietly;
// other errors leave it.
void RunMedium(const std::string& folder, const TExecute& execute = ShellExecuteAndWait);

}  // namespace Runvel::Launcher
