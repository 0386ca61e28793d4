#pragma once
// The date-time value: days since 30 December 1899, the fraction being the time of day.
#include <cstdint>
#include <string>
#include <string_view>

#include "../platform/Platform.Locale.h"

namespace Rtl {

using TDateTime = double;

bool IsLeapYear(int year);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
// Raise EConvertError ("Invalid argument to date encode" / "... time encode").
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};
TDateParts DecodeDateTime(TDateTime value);

// Pattern letters of the platform: d dd ddd? (no), m mm, yy yyyy, h hh, n nn, s ss, z zzz,
// "/" (date separator), ":" (time separator), text in quotes; "c" = short date and long
// time (the time left out when it is midnight).
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const Platform::Locale::TFormatSettings& settings);
std::string FormatDateTime(std::string_view pattern, TDateTime value);
// The locale's default text: the short date, and the long time unless it is midnight.
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);

// The local clock.
TDateTime Now();

}  // namespace Rtl
