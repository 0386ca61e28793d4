/*
 * Supplies the version 7 values on top of the version 6 class: registry key, major digit, version
 * folder and its own override storage, so every inherited path and the override loading resolve to
 * the version 7 tree.
 */
#include "SysInfo.Core.Kalor7.h"

#include "SysInfo.Core.CommonUtils.h"
#include "lib/Common/Common.Config.h"

namespace SysInfo::Core::Kalor7 {

namespace {
Kalor6::TFolderOverrides gOverrides;
}

const TKalor7Information& TKalor7Information::Class() {
  static const TKalor7Information descriptor;
  return descriptor;
}

std::string TKalor7Information::RegistryKey() const { return Common::Config::Kalor7InstallerKey; }
int TKalor7Information::MajorVersionDigit() const { return 7; }
Kalor6::TFolderOverrides& TKalor7Information::Overrides() const { return gOverrides; }
std::string TKalor7Information::VersionFolder() const {
  return CommonUtils::NativeRelative("Tarvel\\TarvelKalor 7\\Client\\");
}

}  // namespace SysInfo::Core::Kalor7
