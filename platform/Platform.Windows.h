#pragma once
// The one way into <windows.h>; include from .Win32.cpp files only.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "../rtl/Rtl.Text.h"

namespace Platform::Win32 {

// Widening happens here, at the call site of the API, and nowhere else.
inline std::wstring Wide(std::string_view utf8) {
  std::u16string u = Rtl::Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}
inline std::string Narrow(std::wstring_view w) {
  return Rtl::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}
inline std::string Narrow(const wchar_t* w) { return w ? Narrow(std::wstring_view(w)) : std::string(); }

// A path for the wide file API: "\\?\" for long absolute paths.
inline std::wstring WidePath(std::string_view utf8) {
  std::wstring w = Wide(utf8);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  if (w.size() >= MAX_PATH && w.size() > 2 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
  if (w.size() >= MAX_PATH && w.rfind(L"\\\\", 0) == 0 && w.rfind(L"\\\\?\\", 0) != 0)
    return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

}  // namespace Platform::Win32
