#include "Platform.Shell.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace Platform::Shell {

TOverride<std::function<void(const std::string&)>> gOpenDocument;

// Types that run code when opened: programs, scripts, installers, shortcuts and the like.
bool HasExecutableExtension(const std::string& path) {
  static constexpr std::array<std::string_view, 34> kTypes = {
      ".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".cpl", ".msi", ".msp", ".msc", ".lnk", ".url",
      ".js",  ".jse", ".vbs", ".vbe", ".wsf", ".wsh", ".ws",  ".ps1", ".psm1", ".hta", ".jar", ".reg",
      ".inf", ".application", ".gadget", ".sh", ".py", ".pl", ".appimage", ".desktop", ".dll", ".sys"};
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // Windows ignores trailing dots and blanks in a name.
  while (!ext.empty() && (ext.back() == '.' || ext.back() == ' ')) ext.pop_back();
  return std::find(kTypes.begin(), kTypes.end(), ext) != kTypes.end();
}

}  // namespace Platform::Shell
