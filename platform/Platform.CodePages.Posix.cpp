/*
 * Converts between single-byte code pages and UTF-16 without Windows. Each page's byte table is
 * built once from iconv and cached for the life of the process. The ANSI and OEM pages are fixed
 * values rather than read from the system. Conversion is then one lookup per byte or per code
 * unit, so multi-byte pages are not handled.
 */
#include "Platform.CodePages.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Platform::CodePages {

uint32_t SystemAnsiCodePage() { return 1251; }
uint32_t OemCodePage() { return 866; }

namespace {

// A single-byte code page as two tables, read once from iconv's own data.
struct TCodePageTable {
  std::array<char16_t, 256> ToUnicode{};
  std::unordered_map<char16_t, unsigned char> FromUnicode;
};

const TCodePageTable& Table(uint32_t codePage) {
  static std::mutex lock;
  static std::map<uint32_t, std::unique_ptr<TCodePageTable>> tables;
  // The lock is held while a table is built, so no thread sees a partly filled slot; entries are
  // never removed, so returned references stay valid.
  std::lock_guard guard(lock);
  auto& slot = tables[codePage];
  if (slot) return *slot;
  slot = std::make_unique<TCodePageTable>();
  iconv_t cd = iconv_open("UTF-16LE", ("CP" + std::to_string(codePage)).c_str());
  for (int b = 0; b < 256; ++b) {
    char16_t u = static_cast<char16_t>(b);  // undefined bytes keep their number
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      char in = static_cast<char>(b);
      unsigned char outBytes[4];
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(outBytes);
      size_t inLeft = 1, outLeft = sizeof outBytes;
      // Resetting the converter before each byte keeps state left by the previous byte from
      // affecting it.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Only a result of exactly one UTF-16 unit, two bytes written, is kept. A failure or a
      // longer result leaves the byte mapped to its own number, as a failed iconv_open does for
      // the whole page.
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 2)
        u = static_cast<char16_t>(outBytes[0] | (outBytes[1] << 8));
    }
    slot->ToUnicode[b] = u;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  // Filling from 255 down lets the lowest byte win when several bytes map to the same unit. Bytes
  // left as their own number also map back, so such a unit converts to that byte.
  for (int b = 255; b >= 0; --b) slot->FromUnicode[slot->ToUnicode[b]] = static_cast<unsigned char>(b);
  return *slot;
}

}  // namespace

std::u16string ToUtf16(std::string_view bytes, uint32_t codePage) {
  const auto& t = Table(codePage);
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) out += t.ToUnicode[static_cast<unsigned char>(c)];
  return out;
}

std::string FromUtf16(std::u16string_view text, uint32_t codePage) {
  const auto& t = Table(codePage);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each UTF-16 unit of a character the code page lacks becomes one "?", as on Windows.
    char16_t c = text[i];
    auto it = t.FromUnicode.find(c);
    out += it != t.FromUnicode.end() ? static_cast<char>(it->second) : '?';
  }
  return out;
}

}  // namespace Platform::CodePages
