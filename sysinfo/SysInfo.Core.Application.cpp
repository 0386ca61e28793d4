/*
 * Describes an installed application through one shared descriptor object per class. The composed
 * operations here call the virtual per-version values through that descriptor, so a subclass
 * supplies only the values and inherits the logic. Those operations work out the executable path,
 * the install folder, whether the application is installed or running, and its version. In this
 * base class each per-version value method throws ECustomApplication, so a class that lacks an
 * override fails when that value is asked for. The install folder comes from the running
 * executable in portable mode and from the uninstall registry entry otherwise.
 */
#include "SysInfo.Core.Application.h"

#include "SysInfo.Core.CommonUtils.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Locale.h"
#include "platform/Platform.Process.h"
#include "platform/Platform.Sync.h"

namespace SysInfo::Core::Application {

using namespace CommonUtils;

// Function-local static, built on first call (thread-safe since C++11) and shared by every later
// caller; the protected constructor keeps outside code from making others.
const TCustomApplicationInformation& TCustomApplicationInformation::Class() {
  static const TCustomApplicationInformation descriptor;
  return descriptor;
}

// The message joins ClassName() with the operation, e.g. "<class name> exception. RegistryKey()
// not implemented."; being [[noreturn]], it lets the value methods below end without a return
// statement.
void TCustomApplicationInformation::NotImplemented(const char* operation) const {
  throw ECustomApplication(ClassName() + " exception. " + operation + "() not implemented.");
}

// Each base version throws through NotImplemented, so a descriptor class must override the ones
// its callers use.
std::string TCustomApplicationInformation::RegistryKey() const { NotImplemented("RegistryKey"); }
std::string TCustomApplicationInformation::ApplicationDisplayName() const { NotImplemented("ApplicationDisplayName"); }
std::string TCustomApplicationInformation::ApplicationExeName() const { NotImplemented("ApplicationExeName"); }
std::string TCustomApplicationInformation::DBaseFolder() const { NotImplemented("DBaseFolder"); }
std::string TCustomApplicationInformation::MutexName() const { NotImplemented("MutexName"); }
std::string TCustomApplicationInformation::PortableRelativePath() const { NotImplemented("PortableRelativePath"); }
int TCustomApplicationInformation::MajorVersionDigit() const { NotImplemented("MajorVersionDigit"); }

// Goes through the virtual InstallFolder, so a subclass that moves the install folder also moves
// this path.
std::string TCustomApplicationInformation::ApplicationPath() const {
  return IncludeTrailingPathDelimiter(InstallFolder()) + ApplicationExeName();
}

std::string TCustomApplicationInformation::InstallFolder() const {
  // Portable mode: the running executable's path cut after its last '\' or '/', which keeps that
  // delimiter.
  if (IsPortableMode()) {
    std::string exe = Platform::Process::ExecutablePath();
    return IncludeTrailingPathDelimiter(exe.substr(0, exe.find_last_of("\\/") + 1));
  }
  // Installed mode: the InstallLocation value under the uninstall key named by RegistryKey(); a
  // missing value reads as "" and becomes a lone delimiter.
  return IncludeTrailingPathDelimiter(ReadLocalMachineString(
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + RegistryKey(), "InstallLocation"));
}

bool TCustomApplicationInformation::IsApplicationInstalled() const {
  // Presence is checked first, so ApplicationVersion below is only reached for an existing file.
  if (!IsApplicationPresent()) return false;
  std::string path = ApplicationPath();
  std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  // Compares the executable's folder with InstallFolder, ignoring case; they differ when an
  // override of ApplicationPath or ApplicationExeName places the executable elsewhere.
  if (Platform::Locale::CompareText(folder, InstallFolder()) != 0) return false;
  // The file's major version must then match the class's digit, e.g. a version 7 executable in the
  // version 6 folder gives false for the version 6 class.
  return ApplicationVersion().Major == MajorVersionDigit();
}

// True when a named mutex called MutexName() exists; the executable itself is not inspected.
bool TCustomApplicationInformation::IsApplicationRuning() const { return Platform::Sync::NamedMutexExists(MutexName()); }

Common::SysUtils::TDigitalFileVersionInfo TCustomApplicationInformation::ApplicationVersion() const {
  std::string path = ApplicationPath();
  // A missing file yields a default-constructed version record instead of an error.
  if (!Platform::Files::FileExists(path)) return {};
  return Common::SysUtils::GetFileDigitalVersion(path);
}

int32_t TCustomApplicationInformation::ApplicationVersionInt() const {
  // A missing file packs the default-constructed record.
  return Common::SysUtils::PackDigitalVersion(ApplicationVersion());
}

bool TCustomApplicationInformation::IsApplicationPresent() const { return Platform::Files::FileExists(ApplicationPath()); }

}  // namespace SysInfo::Core::Application
