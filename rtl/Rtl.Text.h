#pragma once
// Text: UTF-8 inside the program, UTF-16 and single-byte code pages at the edges.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rtl {

using TBytes = std::vector<uint8_t>;

// Code pages the program speaks of by number.
constexpr uint32_t CP_WINDOWS_1251 = 1251;
constexpr uint32_t CP_OEM_866 = 866;
constexpr uint32_t CP_UTF8_ = 65001;
constexpr uint32_t CP_UTF16LE = 1200;

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// Code points of a UTF-8 text (malformed bytes give U+FFFD).
std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t cp);

// Length of the text in UTF-16 code units: the unit in which the client counts characters.
std::size_t Utf16Length(std::string_view s);
// The first `units` UTF-16 code units of the text, never splitting a surrogate pair
// (a pair that would be split is left out whole).
std::string Utf16Left(std::string_view s, std::size_t units);

// Single-byte code pages (ANSI = the system's code page, OEM = its console code page).
// Characters the code page lacks become the code page's best fit where the platform has
// one, otherwise "?".
std::string BytesToUtf8(std::string_view bytes, uint32_t codePage);
std::string Utf8ToBytes(std::string_view text, uint32_t codePage);
uint32_t AnsiCodePage();
uint32_t OemCodePage();
inline std::string AnsiToUtf8(std::string_view bytes) { return BytesToUtf8(bytes, AnsiCodePage()); }
inline std::string Utf8ToAnsi(std::string_view text) { return Utf8ToBytes(text, AnsiCodePage()); }

// Text of a byte buffer with byte-order-mark detection (UTF-8, UTF-16 LE/BE); without a
// mark the bytes are read in `fallbackCodePage`. `bomLength` receives the mark's size.
std::string DecodeWithBom(std::string_view bytes, uint32_t fallbackCodePage, std::size_t* bomLength = nullptr);

}  // namespace Rtl
