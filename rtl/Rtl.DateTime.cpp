/*
 * Encodes calendar fields into TDateTime by counting days from 1 January of year 1 and shifting by
 * kDaysTo1899. Decoding splits off rounded milliseconds and walks the day count back through
 * DecodeDays. FormatDateTime always decodes first, so any value outside years 1 to 9999 throws
 * before the pattern is read, and its "c" letter recurses with the locale's short date and long
 * time patterns. Now reads the local clock from the platform layer.
 */
#include "Rtl.DateTime.h"

#include <cmath>

#include "Rtl.Exceptions.h"
#include "Rtl.Format.h"
#include "../platform/Platform.Clock.h"

namespace Rtl {

namespace {

constexpr int kDaysTo1899 = 693593;  // days from 1 January of year 1 to 30 December 1899
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

void DecodeDays(int64_t days, int& year, int& month, int& day) {
  // Days since 1 January of year 1 (day 0) to the civil date.
  int64_t t = days;
  int64_t y = 1;
  const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
  // Whole 400-, 100-, 4- and 1-year cycles are peeled off in turn. For 1 January 1900 (day 693595)
  // the year becomes 1601, 1801, 1897 and then 1900, with 0 days left, giving month 1, day 1.
  y += 400 * (t / d400);
  t %= d400;
  int64_t i = t / d100;
  // The last day of a 400-year cycle (t = 146096) would count a fifth century, and clamping to 3
  // keeps it as 31 December of the cycle's final leap year. The same clamp below handles day 1460
  // of a 4-year cycle.
  if (i == 4) i = 3;
  y += 100 * i;
  t -= i * d100;
  y += 4 * (t / d4);
  t %= d4;
  i = t / 365;
  if (i == 4) i = 3;
  y += i;
  t -= i * 365;
  year = static_cast<int>(y);
  const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  int m = 0;
  while (t >= table[m]) t -= table[m++];
  month = m + 1;
  day = static_cast<int>(t) + 1;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  if (day < 1 || day > table[month - 1]) return false;
  int64_t days = 0;
  for (int m = 0; m < month - 1; ++m) days += table[m];
  int64_t y = year - 1;
  // Adds the days before the year by the Gregorian leap rule, plus the days of the year so far.
  // For 1 January 1900 this is 1899*365 + 474 - 18 + 4 = 693595, which becomes 2.0 after the
  // shift.
  days += y * 365 + y / 4 - y / 100 + y / 400 + day - 1;
  date = static_cast<double>(days - kDaysTo1899);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError(SInvalidDate);
  return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, minute, second, msec, t)) throw EConvertError(SInvalidTime);
  return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime d = EncodeDate(year, month, day);
  TDateTime t = EncodeTime(hour, minute, second, msec);
  // Before 30 December 1899 the time is subtracted, so the magnitude of the fraction stays the
  // time of day. For example, 29 December 1899 06:00 is -1.25, and DecodeDateTime reads it back
  // through the absolute value of the fraction.
  return d >= 0 ? d + t : d - t;
}

TDateParts DecodeDateTime(TDateTime value) {
  // Dates come from stored files too: only 1 January 0001 to 31 December 9999 are dates.
  if (!(value > -693594.0 && value < 2958466.0))
    throw EConvertError(Format("'%s' is not a valid date and time", {std::to_string(value)}));
  TDateParts p;
  // Whole milliseconds, rounded as the platform rounds them.
  double whole = std::trunc(value);
  int64_t ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * 86400000.0));
  int64_t days = static_cast<int64_t>(whole);
  // A fraction that rounds up to a full day carries into the next day away from zero. For example,
  // 0.9999999999 becomes day 1 at 00:00:00.000.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  DecodeDays(days + kDaysTo1899, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  return p;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const Platform::Locale::TFormatSettings& settings) {
  TDateParts p = DecodeDateTime(value);
  std::string out;
  auto two = [](int v, bool pad) { return pad ? Format("%.2d", {v}) : std::to_string(v); };
  auto at = [&](std::size_t i, std::string_view token) {
    if (pattern.size() - i < token.size()) return false;
    for (std::size_t k = 0; k < token.size(); ++k)
      if ((pattern[i + k] | 0x20) != token[k]) return false;
    return true;
  };
  // With a morning/afternoon marker anywhere in the pattern the hours run from 1 to 12.
  bool twelveHours = false;
  // A first pass looks for any morning/afternoon marker outside quoted text; an unterminated quote
  // ends the scan.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '"' || pattern[i] == '\'') {
      std::size_t end = pattern.find(pattern[i], i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (at(i, "ampm") || at(i, "am/pm") || at(i, "a/p")) {
      twelveHours = true;
    }
  }
  const bool pm = p.Hour >= 12;
  bool lastWasHour = false;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    char lc = static_cast<char>(c | 0x20);
    if (at(i, "ampm")) {
      out += pm ? settings.TimePMString : settings.TimeAMString;
      i += 4;
      continue;
    }
    if (at(i, "am/pm") || at(i, "a/p")) {  // the letters as written, in the pattern's case
      const std::size_t length = at(i, "am/pm") ? 5 : 3;
      std::string_view half = pattern.substr(i, length);
      // Keeps the part before or after the slash, so "am/pm" yields "am" or "pm" and "A/P" yields
      // "A" or "P".
      out.append(pm ? half.substr(half.find('/') + 1) : half.substr(0, half.find('/')));
      i += length;
      continue;
    }
    // Counts how many following letters repeat c, ignoring case, so "yyyy" is one run of 4. A
    // non-letter always forms a run of 1.
    std::size_t run = 1;
    while (i + run < pattern.size() && (pattern[i + run] | 0x20) == lc && std::isalpha(static_cast<unsigned char>(c)))
      ++run;
    // Quoted text is copied without its quotes, and a missing closing quote takes the rest of the
    // pattern.
    if (c == '"' || c == '\'') {
      std::size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    switch (lc) {
      case 'c':
        out += FormatDateTime(settings.ShortDateFormat, value, settings);
        if (p.Hour || p.Minute || p.Second || p.MSec) out += " " + FormatDateTime(settings.LongTimeFormat, value, settings);
        break;
      // A run of one or two letters gives the year modulo 100, padded to two digits; a longer run
      // gives the full year.
      case 'y': out += run <= 2 ? two(p.Year % 100, true) : std::to_string(p.Year); break;
      case 'd': out += two(p.Day, run >= 2); break;
      case 'm':
        // "m" right after an hour is the minute, as in the platform's patterns.
        out += lastWasHour ? two(p.Minute, run >= 2) : two(p.Month, run >= 2);
        break;
      // With a marker, hours 0 and 12 both print as 12, and hours 13 to 23 print as 1 to 11.
      case 'h': out += two(twelveHours ? (p.Hour % 12 ? p.Hour % 12 : 12) : p.Hour, run >= 2); break;
      case 'n': out += two(p.Minute, run >= 2); break;
      case 's': out += two(p.Second, run >= 2); break;
      case 'z': out += run >= 3 ? Format("%.3d", {p.MSec}) : std::to_string(p.MSec); break;
      case '/': out += settings.DateSeparator; break;
      case ':': out += settings.TimeSeparator; break;
      default: out.append(pattern.substr(i, run)); break;
    }
    // Only a later letter resets the hour flag. In "hh:mm" the separator leaves it set, so mm
    // prints minutes.
    if (lc == 'h') lastWasHour = true;
    else if (std::isalpha(static_cast<unsigned char>(c))) lastWasHour = false;
    i += run;
  }
  return out;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, Platform::Locale::FormatSettings());
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

std::string DateToStr(TDateTime value) {
  const auto& s = Platform::Locale::FormatSettings();
  return FormatDateTime(s.ShortDateFormat, value, s);
}

TDateTime Now() {
  auto t = Platform::Clock::LocalNow();
  return EncodeDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.MSec);
}

}  // namespace Rtl
