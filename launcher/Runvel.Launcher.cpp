/*
 * Runs the programs found under a folder one after the other and returns an exit code. RunMedium
 * joins the quoted arguments into one parameter string, runs kalor\Zemblo.exe with it and then
 * info\install.exe with none, each only if the file exists and each waiting with no practical
 * limit, through the execute function the caller passes.
 */
#include "Runvel.Launcher.h"

#include "platform/Platform.Files.h"
#include "platform/Platform.Shell.h"
#include "rtl/Rtl.Exceptions.h"
#include "sysinfo/SysInfo.Core.CommonUtils.h"

namespace Runvel::Launcher {

namespace {
constexpr uint32_t Forever = 0x7FFFFFFF;
constexpr uint32_t ERROR_CANCELLED_BY_USER = 1223;
}  // namespace

bool ShellExecuteAndWait(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                         uint32_t timeoutMs) {
  return Platform::Shell::ShellExecuteAndWait(file, parameters, exitCode, timeoutMs);
}

std::string QuoteArgument(const std::string& arg) {
  // Empty arguments and those holding a space, tab or quote get quoted; others pass unchanged.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  // Backslashes are literal except before a quote, where they are doubled.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // For a\"b the single backslash becomes three: doubled, plus one escaping the quote.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

int RunMedium(const std::string& folder, const std::vector<std::string>& args, const TExecute& execute) {
  using SysInfo::Core::CommonUtils::NativeRelative;
  constexpr int kCancelledByUser = 2;
  std::string parameters;
  for (const auto& arg : args) parameters += (parameters.empty() ? "" : " ") + QuoteArgument(arg);
  uint32_t wizard = 0, installer = 0;
  try {
    const std::string zemblo = folder + NativeRelative("kalor\\Zemblo.exe");
    if (Platform::Files::FileExists(zemblo)) execute(zemblo, parameters, &wizard, Forever);
    const std::string install = folder + NativeRelative("info\\install.exe");
    if (Platform::Files::FileExists(install)) execute(install, "", &installer, Forever);
  } catch (const Rtl::EOSError& e) {
    // Only error 1223 is absorbed; any other OS error propagates.
    if (e.ErrorCode != ERROR_CANCELLED_BY_USER) throw;
    return wizard != 0 ? static_cast<int>(wizard) : kCancelledByUser;
  }
  // A nonzero wizard code wins over the installer's.
  return static_cast<int>(wizard != 0 ? wizard : installer);
}

}  // namespace Runvel::Launcher
