/*
 * Asks the Windows shell and GetTempPathW for the folders and converts the wide results to narrow
 * strings; a failed call gives none.
 */
#include "Platform.Folders.h"

#include "Platform.Windows.h"

#include <shlobj.h>

namespace Platform::Folders {

std::optional<std::string> SystemSpecialFolder(int csidl) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return std::nullopt;
  return Win32::Narrow(buffer);
}

std::optional<std::string> SystemTempFolder() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetTempPathW(MAX_PATH, buffer);
  // GetTempPathW returns 0 on failure, and the needed size (above the buffer's) when the path does
  // not fit, so both give none.
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  return Win32::Narrow(std::wstring_view(buffer, n));
}

char PathDelimiter() { return '\\'; }

}  // namespace Platform::Folders
