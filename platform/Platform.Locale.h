#pragma once
// The user's locale: number and date formats, and text comparison by its rules.
#include <string>
#include <string_view>

namespace Platform::Locale {

// Formats use the original platform's pattern letters: d, m, yy (dates); h, n, s, z (times).
struct TFormatSettings {
  std::string DecimalSeparator = ",";
  std::string ThousandSeparator = "\u00A0";
  std::string DateSeparator = ".";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string LongTimeFormat = "h:nn:ss";
  // What "ampm" in a pattern gives before and after noon (a Russian user has none).
  std::string TimeAMString;
  std::string TimePMString;
};

// The user's formats as the system reports them (the POSIX backend: the Russian defaults).
TFormatSettings UserFormatSettings();

// The process's current formats: the user's until a test replaces them.
const TFormatSettings& FormatSettings();

class ScopedFormatSettings {
public:
  explicit ScopedFormatSettings(const TFormatSettings& settings);
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
  TFormatSettings FPrevious;
};

// Comparison by the user's locale: < 0, 0 or > 0.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

}  // namespace Platform::Locale
