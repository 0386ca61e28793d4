/*
 * Checks the runtime library's formatting and parsing of numbers and dates under pinned locale
 * settings. Each locale-dependent block installs a ScopedFormatSettings first, so results do not
 * follow the machine's locale. Russian() is the default-constructed settings, and English()
 * overrides the separators, the short date format and the long time format. Nested scopes let one
 * test switch from one set to the other, because the inner block's settings end with the block.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Platform.Locale.h"
#include "rtl/Rtl.DateTime.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Format.h"

using namespace Rtl;

namespace {
// The Russian formats, pinned so that the machine's locale does not matter.
Platform::Locale::TFormatSettings Russian() { return {}; }
Platform::Locale::TFormatSettings English() {
  Platform::Locale::TFormatSettings s;
  s.DecimalSeparator = ".";
  s.ThousandSeparator = ",";
  s.DateSeparator = "/";
  s.ShortDateFormat = "m/d/yyyy";
  s.LongTimeFormat = "h:nn:ss";
  return s;
}
}  // namespace

TEST(Format, PlatformPatterns) {
  Platform::Locale::ScopedFormatSettings pin(Russian());
  struct Case {
    std::string expected, actual;
  };
  // The vector is built before the loop starts, so every Format call runs first. For example,
  // "%.5d" pads 42 to 00042, "%.2d" keeps -7's sign outside its two digits, and "%.3s" counts
  // characters rather than UTF-8 bytes.
  for (const Case& c : std::vector<Case>{
           {"a-b", Format("%s-%s", {"a", "b"})},
           {"00042", Format("%.5d", {42})},
           {"-07", Format("%.2d", {-7})},
           {"   42|42   ", Format("%5d|%-5d", {42, 42})},
           {"FF 00FF", Format("%x %.4x", {255, 255})},
           {"100%", Format("%d%%", {100})},
           {"Кал", Format("%.3s", {"Калор"})},
           {"1,50", Format("%.2f", {1.5})},
           {"1\u00A0234,50", Format("%.2n", {1234.5})},  // the Russian thousand separator
           {"2,5", Format("%g", {2.5})},
           {"1,00000000000000E+003", Format("%e", {1000.0})},
           {"7.0.1.12810", Format("%d.%d.%d.%d", {7, 0, 1, 12810})}})
    EXPECT_EQ(c.actual, c.expected);
  // A string given for %d and a missing second argument both raise a conversion error instead of
  // producing output.
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
}

TEST(Numbers, IntegersAndFloatsInTheLocalesFormat) {
  // Leading blanks are accepted here, while a trailing blank is refused below; "$" marks
  // hexadecimal, so $FF is 255.
  EXPECT_EQ(StrToInt("  -12"), -12);
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  int32_t v;
  EXPECT_FALSE(TryStrToInt("12a", v));
  // 2147483648 is one past the largest int32_t, so the conversion fails instead of wrapping.
  EXPECT_FALSE(TryStrToInt("2147483648", v));
  EXPECT_FALSE(TryStrToInt("", v));
  EXPECT_FALSE(TryStrToInt("12 ", v));
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }

  {
    Platform::Locale::ScopedFormatSettings pin(Russian());
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(-1.5e-7), "-1,5E-7");
    EXPECT_EQ(FloatToStr(0.1), "0,1");
    // Unlike the integer parser, the float parser also accepts a trailing blank.
    EXPECT_EQ(StrToFloat(" 2,25 "), 2.25);
    double d;
    EXPECT_FALSE(TryStrToFloat("2.25", d));  // only the locale's separator
    EXPECT_TRUE(TryStrToFloat("-1,5E3", d));
    EXPECT_EQ(d, -1500.0);
  }
  Platform::Locale::ScopedFormatSettings pin(English());
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToFloat("2.25"), 2.25);
  EXPECT_THROW(StrToFloat("2,25"), EConvertError);
}

TEST(DateTime, DaysSince30December1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day 0 is 30 December 1899, so 31 December is day 1 and 1 January 1900 is day 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2015, 3, 1), 42064.0);
  EXPECT_EQ(EncodeDateTime(2015, 3, 1, 12, 0, 0, 0), 42064.5);
  EXPECT_THROW(EncodeDate(2015, 2, 29), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2016, 2, 29));
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  TDateParts p = DecodeDateTime(EncodeDateTime(2024, 12, 31, 23, 59, 58, 999));
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 12);
  EXPECT_EQ(p.Day, 31);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 58);
  EXPECT_EQ(p.MSec, 999);
  p = DecodeDateTime(-1.25);  // before the epoch: whole days back, the fraction forward
  // -1.25 splits into day -1, which is 29 December 1899, and a fraction of 0.25 counted forward
  // from that midnight; 0.25 × 24 gives 6 hours.
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
  // -693593 is the first day of year 1 and 2958465.99 lies in the last day of 9999; the loop below
  // checks values just outside that range.
  EXPECT_EQ(DecodeDateTime(-693593.0).Year, 1);
  EXPECT_EQ(DecodeDateTime(2958465.99).Year, 9999);
  // A stored value beyond the calendar (or not a number) is a conversion error, not a wrap.
  for (double bad : {-2.46e260, 1e19, 2958466.0, -693594.5, std::nan("")}) EXPECT_THROW(DecodeDateTime(bad), EConvertError) << bad;
}

TEST(DateTime, TheLocalesDefaultText) {
  TDateTime t = EncodeDateTime(2015, 3, 1, 9, 5, 7, 0);
  {
    Platform::Locale::ScopedFormatSettings pin(Russian());
    EXPECT_EQ(DateTimeToStr(t), "01.03.2015 9:05:07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2015, 3, 1)), "01.03.2015");  // midnight has no time part
    EXPECT_EQ(FormatDateTime("yyyymmdd_hhnnss", t), "20150301_090507");
    // In the pattern, "/" prints the locale's date separator, here ".". An "mm" right after "hh"
    // means minutes, so it prints 05 and not the month 03.
    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:mm", t), "01.03.15 09:05");
  }
  Platform::Locale::ScopedFormatSettings pin(English());
  EXPECT_EQ(DateTimeToStr(t), "3/1/2015 9:05:07");
}

// The user's formats of other locales: a 12-hour clock with its markers, other separators.
TEST(DateTime, TwelveHourClocksAndTheirMarkers) {
  const TDateTime morning = EncodeDateTime(2026, 12, 15, 0, 5, 7, 0), evening = EncodeDateTime(2026, 12, 15, 22, 47, 30, 0);
  Platform::Locale::TFormatSettings us;
  us.DateSeparator = "/";
  us.ShortDateFormat = "m/d/yyyy";
  us.LongTimeFormat = "h:nn:ss ampm";  // the system's "h:mm:ss tt"
  us.TimeAMString = "AM";
  us.TimePMString = "PM";
  Platform::Locale::TFormatSettings german;
  german.ShortDateFormat = "dd.mm.yyyy";
  german.LongTimeFormat = "hh:nn:ss";
  Platform::Locale::TFormatSettings korean;
  korean.DateSeparator = "-";
  korean.ShortDateFormat = "yyyy/mm/dd";
  korean.LongTimeFormat = "ampm h:nn:ss";
  korean.TimeAMString = "오전";
  korean.TimePMString = "오후";
  // Each case pairs settings with a pattern; with "c" the short date comes first and the long time
  // follows.
  const struct {
    Platform::Locale::TFormatSettings Settings;
    std::string Pattern, Morning, Evening;
  } cases[] = {
      {us, "c", "12/15/2026 12:05:07 AM", "12/15/2026 10:47:30 PM"},
      {german, "c", "15.12.2026 00:05:07", "15.12.2026 22:47:30"},
      {korean, "c", "2026-12-15 오전 12:05:07", "2026-12-15 오후 10:47:30"},
      {us, "hh:nn a/p", "12:05 a", "10:47 p"},
      {us, "h AM/PM", "12 AM", "10 PM"},
      {us, "hh 'ampm' h", "00 ampm 0", "22 ampm 22"},  // quoted text is no marker
  };
  for (const auto& c : cases) {
    // When the pattern has a marker, hour 0 prints as 12 and hour 22 as 10; the quoted case shows
    // that without one the hours stay on the 24-hour clock.
    EXPECT_EQ(FormatDateTime(c.Pattern, morning, c.Settings), c.Morning) << c.Pattern;
    EXPECT_EQ(FormatDateTime(c.Pattern, evening, c.Settings), c.Evening) << c.Pattern;
  }
}
