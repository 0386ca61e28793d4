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

void RunMedium(const std::string& folder, const TExecute& execute) {
  using SysInfo::Core::CommonUtils::NativeRelative;
  try {
    for (const char* program : {"kalor\\Zemblo.exe", "info\\install.exe"}) {
      std::string path = folder + NativeRelative(program);
      uint32_t exitCode = 0;  // read, not used
      if (Platform::Files::FileExists(path)) execute(path, "", &exitCode, Forever);
    }
  } catch (const Rtl::EOSError& e) {
    if (e.ErrorCode != ERROR_CANCELLED_BY_USER) throw;
  }
}

}  // namespace Runvel::Launcher
