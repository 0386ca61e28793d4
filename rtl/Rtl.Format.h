#pragma once
// Number text in the locale's format and the platform's Format() patterns.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "../platform/Platform.Locale.h"

namespace Rtl {

using Platform::Locale::TFormatSettings;

// One argument of Format(): an integer, a float or a text.
class TVarRec {
public:
  TVarRec(int v) : FValue(int64_t(v)) {}
  TVarRec(long v) : FValue(int64_t(v)) {}
  TVarRec(long long v) : FValue(int64_t(v)) {}
  TVarRec(unsigned v) : FValue(int64_t(v)) {}
  TVarRec(unsigned long v) : FValue(int64_t(v)) {}
  TVarRec(unsigned long long v) : FValue(int64_t(v)) {}
  TVarRec(double v) : FValue(v) {}
  TVarRec(const char* v) : FValue(std::string(v ? v : "")) {}
  TVarRec(std::string v) : FValue(std::move(v)) {}
  TVarRec(std::string_view v) : FValue(std::string(v)) {}
  const std::variant<int64_t, double, std::string>& Value() const { return FValue; }

private:
  std::variant<int64_t, double, std::string> FValue;
};

// The platform's formatter: "%" ["-"] [width] ["." precision] type, with the types
// d, u, x (integers; precision = minimum digits), s (precision = maximum characters),
// f, e, g, n (floats) and "%%". A mismatch raises EConvertError.
std::string Format(std::string_view format, std::initializer_list<TVarRec> args);
std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
// Decimal (or "$"/"0x" hexadecimal) text to a 32- or 64-bit integer; leading blanks are
// allowed, anything else raises EConvertError ("'%s' is not a valid integer value").
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
int32_t StrToIntDef(std::string_view s, int32_t def);

// Floats with the locale's decimal separator (15 significant digits, as the platform).
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings);

// Plain text helpers: trimming drops characters up to the blank; ASCII-only case.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// Case by the user's locale.
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
bool AnsiSameText(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);

}  // namespace Rtl
