/*
 * Both readers hand the work to GetPrivateProfileStringW, converting every argument to UTF-16 and
 * the answer back with Narrow. ReadProfile retries with a buffer four times larger each round,
 * because the API truncates silently and reports only the count it copied.
 */
#include "Platform.IniFiles.h"

#include "Platform.Windows.h"

namespace Platform::IniFiles {

using Win32::Narrow;
using Win32::Wide;

namespace {

// Calls the profile reader with a growing buffer until the answer fits.
template <class Call>
std::wstring ReadProfile(Call call, DWORD reserve) {
  for (DWORD size = 1024;; size *= 4) {
    std::wstring buffer(size, L'\0');
    DWORD got = call(buffer.data(), size);
    // On truncation the API returns size - reserve (size - 1 for a value, size - 2 for the key
    // list), so a smaller count means the answer fit; growth stops at 1 << 24 wide characters and
    // keeps whatever was read.
    if (got + reserve < size || size >= (1u << 24)) {
      buffer.resize(got);
      return buffer;
    }
  }
}

}  // namespace

std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def) {
  std::wstring wsection = Wide(section), wkey = Wide(key), wdef = Wide(def), wfile = Wide(file);
  return Narrow(ReadProfile(
      [&](wchar_t* buffer, DWORD size) {
        return GetPrivateProfileStringW(wsection.c_str(), wkey.c_str(), wdef.c_str(), buffer, size, wfile.c_str());
      },
      1));
}

std::vector<std::string> ReadSectionKeys(const std::string& file, const std::string& section) {
  std::wstring wsection = Wide(section), wfile = Wide(file);
  std::wstring list = ReadProfile(
      [&](wchar_t* buffer, DWORD size) {
        // A null key name asks for all key names of the section, each ending in a null character.
        return GetPrivateProfileStringW(wsection.c_str(), nullptr, L"", buffer, size, wfile.c_str());
      },
      2);
  std::vector<std::string> keys;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(L'\0', start);
    if (end == std::wstring::npos) end = list.size();
    // Empty pieces between nulls, such as the final terminator, are skipped.
    if (end > start) keys.push_back(Narrow(std::wstring_view(list).substr(start, end - start)));
    start = end + 1;
  }
  return keys;
}

}  // namespace Platform::IniFiles
