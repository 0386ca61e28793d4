#pragma once
// Single-byte code pages: the system's ANSI and OEM code pages and conversion between
// them and UTF-16.
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::CodePages {

// The system's ANSI code page (Windows-1251 on the client's systems) and OEM code page
// (866). The POSIX backend answers 1251 and 866.
uint32_t AnsiCodePage();
uint32_t OemCodePage();

// Conversion with the platform's rules: bytes the code page does not define map to the
// code point of the same number; characters it lacks become the platform's best fit
// (Win32 only) or "?".
std::u16string ToUtf16(std::string_view bytes, uint32_t codePage);
std::string FromUtf16(std::u16string_view text, uint32_t codePage);

// For tests: the ANSI code page for the lifetime of the object.
class ScopedAnsiCodePage {
public:
  explicit ScopedAnsiCodePage(uint32_t codePage);
  ~ScopedAnsiCodePage();
  ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
  ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

private:
  uint32_t FPrevious;
};

}  // namespace Platform::CodePages
