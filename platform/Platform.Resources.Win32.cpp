/*
 * Reads RCDATA resources embedded in the executable; the extension argument is not used.
 */
#include "Platform.Resources.h"

#include "Platform.Windows.h"

namespace Platform::Resources {

std::optional<std::string> LoadFromProgram(const std::string& name, const std::string&) {
  HRSRC found = FindResourceW(nullptr, Win32::Wide(name).c_str(), reinterpret_cast<LPCWSTR>(RT_RCDATA));
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, found);
  DWORD size = SizeofResource(nullptr, found);
  if (!loaded || !size) return std::nullopt;
  // The resource bytes stay mapped with the module and are copied into the returned string.
  return std::string(static_cast<const char*>(LockResource(loaded)), size);
}

}  // namespace Platform::Resources
