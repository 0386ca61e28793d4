/*
 * Looks for resources in the resources folder beside the executable, by way of LoadFile.
 */
#include "Platform.Resources.h"

#include "Platform.Process.h"

namespace Platform::Resources {

std::optional<std::string> LoadFile(const std::string& folder, const std::string& name, const std::string& ext);

std::optional<std::string> LoadFromProgram(const std::string& name, const std::string& ext) {
  std::string exe = Process::ExecutablePath();
  // Cuts the executable path at its last slash, so /opt/app/bin/run gives /opt/app/bin/resources.
  return LoadFile(exe.substr(0, exe.find_last_of('/')) + "/resources", name, ext);
}

}  // namespace Platform::Resources
