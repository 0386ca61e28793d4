/*
 * Wraps the Win32 registry calls for string values, converting names and data between UTF-8 and
 * UTF-16. Each call opens the key or its parent, and a ScopedKey closes it on every return path.
 * view32 adds KEY_WOW64_32KEY to the access mask to reach the 32-bit view.
 */
#include "Platform.Registry.h"

#include <vector>

#include "Platform.ScopedHandle.h"
#include "Platform.Windows.h"

namespace Platform::Registry {

using Win32::Narrow;
using Win32::Wide;

namespace {

struct KeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};
using ScopedKey = ScopedHandle<KeyTraits>;

HKEY Root(TRootKey root) { return root == TRootKey::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
REGSAM View(bool view32) { return view32 ? KEY_WOW64_32KEY : 0; }

}  // namespace

std::optional<std::string> ReadString(TRootKey root, const std::string& key, const std::string& name, bool view32) {
  HKEY h = nullptr;
  // The key is opened with KEY_READ only; a missing key or denied access gives none.
  if (RegOpenKeyExW(Root(root), Wide(key).c_str(), 0, KEY_READ | View(view32), &h) != ERROR_SUCCESS) return std::nullopt;
  ScopedKey k(h);
  std::wstring wname = Wide(name);
  DWORD type = 0, size = 0;
  // This first query only learns the type and byte size of the data.
  if (RegQueryValueExW(h, wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One character beyond size ensures a terminating null even when the stored string lacks one;
  // for example, 10 bytes give 6 wide characters.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(h, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // Reads up to the first null; REG_EXPAND_SZ text comes back with its variables unexpanded.
  return Narrow(buffer.data());
}

bool WriteString(TRootKey root, const std::string& key, const std::string& name, const std::string& value, bool view32) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(Root(root), Wide(key).c_str(), 0, nullptr, 0, KEY_WRITE | View(view32), nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) {
    // Registry functions return their error instead of setting the last error, so it is set here
    // for callers.
    SetLastError(rc);
    return false;
  }
  ScopedKey k(h);
  std::wstring w = Wide(value);
  rc = RegSetValueExW(h, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                      static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

bool DeleteKey(TRootKey root, const std::string& key, bool view32) {
  std::wstring wkey = Wide(key);
  auto slash = wkey.rfind(L'\\');
  HKEY parent = nullptr;
  std::wstring parentName = slash == std::wstring::npos ? L"" : wkey.substr(0, slash);
  std::wstring leaf = slash == std::wstring::npos ? wkey : wkey.substr(slash + 1);
  // If the parent cannot be opened, the key counts as already gone.
  if (RegOpenKeyExW(Root(root), parentName.c_str(), 0, KEY_ALL_ACCESS | View(view32), &parent) != ERROR_SUCCESS)
    return true;
  ScopedKey p(parent);
  LONG rc = RegDeleteTreeW(parent, leaf.c_str());
  // A missing leaf also counts as removed.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace Platform::Registry
