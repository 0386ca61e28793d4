/*
 * Converts between the UTF-8 text used inside the program and UTF-32, UTF-16 and platform code
 * pages. The Unicode conversions share one UTF-8 decoder and one encoder. Both replace anything
 * malformed with U+FFFD instead of failing, so the converters built on them accept any input.
 * DecodeWithBom picks a decoder from a leading byte-order mark and otherwise hands the bytes to
 * the code-page conversion.
 */
#include "Rtl.Text.h"

#include "../platform/Platform.CodePages.h"

namespace Rtl {

namespace {

// Decodes one code point at s[i], advancing i; malformed input yields U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra;
  char32_t cp;
  if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; }
  else return 0xFFFD;
  std::size_t start = i;
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Rewinding to just after the lead byte means a broken sequence costs one U+FFFD, and the
      // bytes that followed are decoded again on their own.
      i = start;
      return 0xFFFD;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // kMin rejects overlong forms: C0 80 decodes to 0, which is below 0x80 for one extra byte, so it
  // gives U+FFFD. Surrogate values are refused too.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Example: U+20AC gives the bytes E2, 82, AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += DecodeUtf8(s, i);
  return out;
}

std::string Utf32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) AppendUtf8(out, cp);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = DecodeUtf8(s, i);
    if (cp >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600, giving the pair D83D, DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner cannot be encoded and becomes U+FFFD.
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0;
  // Characters from U+10000 up count as two units; each malformed byte counts as one, as its
  // U+FFFD does.
  for (std::size_t i = 0; i < s.size();) n += DecodeUtf8(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string Utf16Left(std::string_view s, std::size_t units) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    std::size_t width = DecodeUtf8(s, next) >= 0x10000 ? 2 : 1;
    // Example: "a" followed by U+1F600 with units = 2 stops after "a", since 1 + 2 exceeds 2.
    if (n + width > units) break;
    n += width;
    i = next;
  }
  return std::string(s.substr(0, i));
}

std::string BytesToUtf8(std::string_view bytes, uint32_t codePage) {
  // UTF-8 input is decoded and re-encoded, so malformed bytes come out as U+FFFD rather than being
  // copied.
  if (codePage == CP_UTF8_) return Utf32ToUtf8(Utf8ToUtf32(bytes));
  return Utf16ToUtf8(Platform::CodePages::ToUtf16(bytes, codePage));
}

std::string Utf8ToBytes(std::string_view text, uint32_t codePage) {
  // UTF-8 output is the text as it is, without re-encoding.
  if (codePage == CP_UTF8_) return std::string(text);
  return Platform::CodePages::FromUtf16(Utf8ToUtf16(text), codePage);
}

uint32_t AnsiCodePage() { return Platform::CodePages::AnsiCodePage(); }
uint32_t OemCodePage() { return Platform::CodePages::OemCodePage(); }

std::string DecodeWithBom(std::string_view bytes, uint32_t fallbackCodePage, std::size_t* bomLength) {
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  std::size_t bom = 0;
  std::string text;
  if (starts("\xEF\xBB\xBF")) {
    bom = 3;
    text = BytesToUtf8(bytes.substr(3), CP_UTF8_);
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    bool big = bytes[0] == '\xFE';
    bom = 2;
    std::u16string u;
    // Units are assembled from byte pairs in the mark's byte order; an odd final byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[big ? i + 1 : i]);
      auto hi = static_cast<unsigned char>(bytes[big ? i : i + 1]);
      u += static_cast<char16_t>(lo | (hi << 8));
    }
    text = Utf16ToUtf8(u);
  } else {
    text = BytesToUtf8(bytes, fallbackCodePage);
  }
  if (bomLength) *bomLength = bom;
  return text;
}

}  // namespace Rtl
