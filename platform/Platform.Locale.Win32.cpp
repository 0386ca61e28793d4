/*
 * Reads the user's number, date and time formats, and compares and maps text, through the Windows
 * locale API for the user's default locale. Strings cross as UTF-16 via Wide and Narrow. Date and
 * time patterns are rewritten from the system's letters into the ones TFormatSettings expects.
 */
#include "Platform.Locale.h"

#include "Platform.Windows.h"

namespace Platform::Locale {

namespace {

std::wstring Info(LCTYPE type) {
  wchar_t buffer[128];
  // n counts the terminating null, hence n - 1; a failed call or a value longer than 128
  // characters gives an empty string.
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
  return n > 0 ? std::wstring(buffer, static_cast<std::size_t>(n - 1)) : std::wstring();
}

// The system's patterns in the runtime's letters, quoted text kept as it is:
// "dd.MM.yyyy" -> "dd.mm.yyyy"; "HH:mm:ss" -> "hh:nn:ss"; "h:mm:ss tt" -> "h:nn:ss ampm"; "t" -> "a/p".
std::string DatePattern(std::wstring w) {
  bool quoted = false;
  for (auto& c : w) {
    // Only 'M' needs changing; each single quote toggles a literal span whose letters stay as they
    // are.
    if (c == L'\'') quoted = !quoted;
    else if (!quoted && c == L'M') c = L'm';
  }
  return Win32::Narrow(w);
}
std::string TimePattern(const std::wstring& w) {
  std::wstring out;
  bool quoted = false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    wchar_t c = w[i];
    if (c == L'\'') quoted = !quoted;
    // The quote marks are copied along with everything between them, so "h 'm'" keeps its quoted
    // m.
    if (quoted || c == L'\'') out += c;
    else if (c == L'm') out += L'n';
    else if (c == L'H') out += L'h';
    else if (c == L't') {
      // A doubled "tt" becomes "ampm" and consumes the second t; a lone t gives "a/p".
      bool pair = i + 1 < w.size() && w[i + 1] == L't';
      if (pair) ++i;
      out += pair ? L"ampm" : L"a/p";
    } else out += c;
  }
  return Win32::Narrow(out);
}

int Compare(std::string_view a, std::string_view b, DWORD flags) {
  std::wstring wa = Win32::Wide(a), wb = Win32::Wide(b);
  int r = CompareStringW(LOCALE_USER_DEFAULT, flags, wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                         static_cast<int>(wb.size()));
  // CompareStringW returns 1, 2 or 3 for less, equal or greater, so subtracting CSTR_EQUAL gives
  // -1, 0 or 1.
  return r - CSTR_EQUAL;
}

std::string MapCase(std::string_view s, DWORD flags) {
  std::wstring w = Win32::Wide(s);
  if (w.empty()) return {};
  // The first call, with no output buffer, returns the needed length; the second fills a buffer of
  // that size.
  int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, w.c_str(), static_cast<int>(w.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  LCMapStringW(LOCALE_USER_DEFAULT, flags, w.c_str(), static_cast<int>(w.size()), out.data(), n);
  return Win32::Narrow(out);
}

}  // namespace

TFormatSettings UserFormatSettings() {
  TFormatSettings s;
  s.DecimalSeparator = Win32::Narrow(Info(LOCALE_SDECIMAL));
  s.ThousandSeparator = Win32::Narrow(Info(LOCALE_STHOUSAND));
  s.DateSeparator = Win32::Narrow(Info(LOCALE_SDATE));
  s.TimeSeparator = Win32::Narrow(Info(LOCALE_STIME));
  s.ShortDateFormat = DatePattern(Info(LOCALE_SSHORTDATE));
  s.LongTimeFormat = TimePattern(Info(LOCALE_STIMEFORMAT));
  s.TimeAMString = Win32::Narrow(Info(LOCALE_S1159));
  s.TimePMString = Win32::Narrow(Info(LOCALE_S2359));
  return s;
}

int CompareStr(std::string_view a, std::string_view b) { return Compare(a, b, 0); }
int CompareText(std::string_view a, std::string_view b) { return Compare(a, b, NORM_IGNORECASE); }
std::string UpperCase(std::string_view s) { return MapCase(s, LCMAP_UPPERCASE); }
std::string LowerCase(std::string_view s) { return MapCase(s, LCMAP_LOWERCASE); }

}  // namespace Platform::Locale
