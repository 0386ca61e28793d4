/*
 * Implements the locale functions without reading the user's settings. Format settings are the
 * struct's built-in defaults, and comparison and case mapping work code point by code point after
 * UTF-8 is converted to UTF-32, with case mapped through one shared C.UTF-8 locale.
 */
#include "Platform.Locale.h"

#include <locale.h>
#include <wctype.h>

#include "../rtl/Rtl.Text.h"

namespace Platform::Locale {

namespace {

locale_t Utf8Locale() {
  static locale_t loc = [] {
    // Created once on first use and kept for the life of the process; when C.UTF-8 cannot be
    // created, the plain C locale is used.
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

std::u32string Map(std::string_view s, bool upper) {
  std::u32string u = Rtl::Utf8ToUtf32(s);
  for (auto& c : u)
    c = static_cast<char32_t>(upper ? towupper_l(static_cast<wint_t>(c), Utf8Locale())
                                    : towlower_l(static_cast<wint_t>(c), Utf8Locale()));
  return u;
}

// Orders by code point values, not by any language's collation, so "B" sorts before "a".
int Compare(const std::u32string& a, const std::u32string& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

TFormatSettings UserFormatSettings() { return TFormatSettings{}; }

int CompareStr(std::string_view a, std::string_view b) { return Compare(Rtl::Utf8ToUtf32(a), Rtl::Utf8ToUtf32(b)); }
// Both sides are upper-cased first, so "abc" and "ABC" compare equal.
int CompareText(std::string_view a, std::string_view b) { return Compare(Map(a, true), Map(b, true)); }
std::string UpperCase(std::string_view s) { return Rtl::Utf32ToUtf8(Map(s, true)); }
std::string LowerCase(std::string_view s) { return Rtl::Utf32ToUtf8(Map(s, false)); }

}  // namespace Platform::Locale
