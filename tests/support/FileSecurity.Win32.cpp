/*
 * Implements the Win32 side of the file security helpers. File attributes go through the wide-path
 * file calls, and the access list is read from the file's security descriptor. The user's desktop
 * entry under User Shell Folders is saved on construction, overwritten by Set and written back on
 * destruction.
 */
#include "FileSecurity.h"

#include "platform/Platform.Windows.h"

#include <sddl.h>

#include <cstdio>

namespace TestSupport {

uint32_t FileMode(const std::string& path) { return GetFileAttributesW(Platform::Win32::WidePath(path).c_str()); }

bool SetFileMode(const std::string& path, uint32_t mode) {
  return SetFileAttributesW(Platform::Win32::WidePath(path).c_str(), mode);
}

std::vector<std::string> AccessEntries(const std::string& path) {
  std::vector<std::string> entries;
  std::wstring w = Platform::Win32::WidePath(path);
  DWORD needed = 0;
  // This first call only reports the descriptor's size in needed; the buffer then gets at least
  // one byte, and the call is repeated.
  GetFileSecurityW(w.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> sd(needed ? needed : 1);
  if (!GetFileSecurityW(w.c_str(), DACL_SECURITY_INFORMATION, sd.data(), needed, &needed)) return {"unreadable"};
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted) || !present || !acl) return {"no access list"};
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    // Entries other than access-allowed ones are listed by their type number only, which keeps
    // each entry's position in the list.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      entries.push_back("type " + std::to_string(header->AceType));
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    LPWSTR sid = nullptr;
    // If the conversion fails, sid stays null and is shown as "?".
    ConvertSidToStringSidW(&allowed->SidStart, &sid);
    char mask[16];
    std::snprintf(mask, sizeof mask, "%08lX", static_cast<unsigned long>(allowed->Mask));
    entries.push_back(Platform::Win32::Narrow(sid ? sid : L"?") + ":" + mask);
    LocalFree(sid);
  }
  return entries;
}

namespace {
const wchar_t* const kUserShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
}  // namespace

TScopedUserDesktop::TScopedUserDesktop() {
  DWORD type = 0, size = 0;
  // The first call gets the size and the second reads the raw bytes. RRF_NOEXPAND keeps an
  // expandable string unexpanded, so it can be written back unchanged with its original type.
  if (RegGetValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) ==
      ERROR_SUCCESS) {
    FData.resize(size);
    FSaved = RegGetValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", RRF_RT_ANY | RRF_NOEXPAND, &type,
                          FData.data(), &size) == ERROR_SUCCESS;
    FType = type;
  }
}

TScopedUserDesktop::~TScopedUserDesktop() {
  // The value is restored only if it was read successfully at construction.
  if (FSaved)
    RegSetKeyValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", FType, FData.data(), static_cast<DWORD>(FData.size()));
}

void TScopedUserDesktop::Set(const std::string& path) {
  std::wstring w = Platform::Win32::Wide(path);
  // The size includes the terminating null of the wide string.
  RegSetKeyValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", REG_SZ, w.c_str(),
                  static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

}  // namespace TestSupport
