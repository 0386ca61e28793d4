#pragma once
// Data compiled into the program (Win32 resources), or files beside it.
#include <optional>
#include <string>

#include "Platform.Override.h"

namespace Platform::Resources {

// The resource NAME: the program's RCDATA resource on Win32, the file
// "<program folder>/resources/<name in lower case>.<ext>" on POSIX; with a folder
// override, "<folder>/<name in lower case>.<ext>" on both. `ext` names the file type.
std::optional<std::string> Load(const std::string& name, const std::string& ext);

extern TOverride<std::string> gResourceFolder;

class ScopedResourceFolder : TScopedOverride<std::string> {
public:
  explicit ScopedResourceFolder(std::string folder) : TScopedOverride(gResourceFolder, std::move(folder)) {}
};

}  // namespace Platform::Resources
