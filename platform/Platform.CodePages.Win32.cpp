/*
 * Delegates conversion to the Windows API and reports the system's ANSI and OEM code pages.
 */
#include "Platform.CodePages.h"

#include "Platform.Windows.h"

namespace Platform::CodePages {

uint32_t SystemAnsiCodePage() { return GetACP(); }
uint32_t OemCodePage() { return GetOEMCP(); }

std::u16string ToUtf16(std::string_view bytes, uint32_t codePage) {
  if (bytes.empty()) return {};
  // The first call only measures the output and the second fills a buffer of that size. Empty
  // input returns early because a zero-length call reports failure.
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

std::string FromUtf16(std::u16string_view text, uint32_t codePage) {
  if (text.empty()) return {};
  // The cast relies on wchar_t being a 16-bit UTF-16 unit on Windows.
  auto w = reinterpret_cast<const wchar_t*>(text.data());
  int n = WideCharToMultiByte(codePage, 0, w, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, w, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace Platform::CodePages
