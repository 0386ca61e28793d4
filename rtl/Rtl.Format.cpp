/*
 * Implements a printf-like Format over a list of typed TVarRec values, plus integer, float and
 * case helpers, with decimal and thousand separators taken from TFormatSettings (by default the
 * locale's). Format walks the pattern once and consumes one argument per directive and per "*".
 * Any malformed directive or type mismatch ends in BadFormat's EConvertError. Floats go through
 * snprintf and are then rewritten by PlatformExponent, Thousands and ReplaceDecimal. The parsers
 * accept hexadecimal with "$" or "0x" and only the locale's decimal separator.
 */
#include "Rtl.Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Rtl.Exceptions.h"
#include "Rtl.Text.h"

namespace Rtl {

namespace {

[[noreturn]] void BadFormat(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string ReplaceDecimal(std::string s, const TFormatSettings& settings) {
  auto dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, settings.DecimalSeparator);
  return s;
}

// "1.5e+020" -> "1.5E20": the platform's exponent has no plus sign and no padding.
std::string PlatformExponent(std::string s, bool keepPlus, int minDigits) {
  auto e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  char sign = '+';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    sign = exp[0];
    exp.erase(0, 1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  while (static_cast<int>(exp.size()) < minDigits) exp.insert(0, "0");
  // Leading exponent zeros are stripped to one digit and then padded back to minDigits, and a plus
  // sign is kept only when asked. With keepPlus and 3 digits, "1.5e+20" becomes "1.5E+020".
  std::string out = mantissa + "E";
  if (sign == '-' || keepPlus) out += sign;
  return out + exp;
}

std::string Thousands(std::string digits, const TFormatSettings& settings) {
  std::size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  std::size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  // Separators go in from the right every three digits and stop before the sign. With a comma
  // separator, "-1234567.89" becomes "-1,234,567.89".
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(end) - 3; i > static_cast<std::ptrdiff_t>(start); i -= 3)
    digits.insert(static_cast<std::size_t>(i), settings.ThousandSeparator);
  return digits;
}

std::string FormatFloat(char type, double v, int precision, const TFormatSettings& settings) {
  char buffer[512];
  switch (type) {
    case 'f':
    case 'n': {
      std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 2 : precision, v);
      std::string s = buffer;
      if (type == 'n') s = Thousands(s, settings);
      return ReplaceDecimal(s, settings);
    }
    case 'e': {
      int p = precision < 0 ? 15 : precision;
      // For 'e' the precision counts significant digits, so one fewer goes after the point; the
      // default is 15.
      std::snprintf(buffer, sizeof buffer, "%.*e", p > 0 ? p - 1 : 0, v);
      return ReplaceDecimal(PlatformExponent(buffer, true, 3), settings);
    }
    default: {  // 'g'
      int p = precision < 0 ? 15 : precision;
      // 'g' keeps up to p significant digits and writes its exponent with no plus and no padding,
      // as in 1E20.
      std::snprintf(buffer, sizeof buffer, "%.*g", p, v);
      return ReplaceDecimal(PlatformExponent(buffer, false, 1), settings);
    }
  }
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
  return Format(format, args, Platform::Locale::FormatSettings());
}

std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone % at the end is malformed, while %% writes a single percent sign.
    if (++i >= format.size()) BadFormat(format);
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    int width = -1, precision = -1;
    // Reads a width or precision either as "*", which takes the next argument and requires an
    // integer, or as a decimal number. With neither, target keeps its value.
    auto number = [&](int& target) {
      if (i < format.size() && format[i] == '*') {
        if (arg == args.end() || !std::holds_alternative<int64_t>(arg->Value())) BadFormat(format);
        target = static_cast<int>(std::get<int64_t>((arg++)->Value()));
        ++i;
        return;
      }
      if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        target = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') target = target * 10 + (format[i++] - '0');
      }
    };
    if (format[i] == '-') {
      left = true;
      ++i;
    }
    number(width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = 0;
      number(precision);
    }
    // Running out of pattern or of arguments here raises an error; arguments left over at the end
    // are ignored.
    if (i >= format.size() || arg == args.end()) BadFormat(format);
    char type = static_cast<char>(format[i] | 0x20);
    const auto& value = (arg++)->Value();
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!std::holds_alternative<int64_t>(value)) BadFormat(format);
        int64_t v = std::get<int64_t>(value);
        bool negative = v < 0 && type == 'd';
        // Negating through unsigned arithmetic also handles INT64_MIN, whose magnitude has no
        // int64_t form.
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        // Negative values print as their low 32-bit pattern for u, and for x when they fit in 32
        // bits, so -1 gives 4294967295 and FFFFFFFF. Below INT32_MIN, x shows all 64 bits.
        if (type == 'u' && v < 0) magnitude = static_cast<uint32_t>(v);
        if (type == 'x' && v < 0 && v >= INT32_MIN) magnitude = static_cast<uint32_t>(v);
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, type == 'x' ? 16 : 10);
        text.assign(buffer, r.ptr);
        if (type == 'x')
          for (auto& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Precision pads the integer digits with zeros before the sign is added, so %.3d of -5
        // gives -005.
        if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
        if (negative) text.insert(0, "-");
        break;
      }
      case 's': {
        if (!std::holds_alternative<std::string>(value)) BadFormat(format);
        text = std::get<std::string>(value);
        // Precision cuts the string to that many units, as Utf16Left counts them.
        if (precision >= 0) text = Utf16Left(text, static_cast<std::size_t>(precision));
        break;
      }
      case 'f':
      case 'e':
      case 'g':
      case 'n': {
        double v;
        if (std::holds_alternative<double>(value)) v = std::get<double>(value);
        else BadFormat(format);
        text = FormatFloat(type, v, precision, settings);
        break;
      }
      default:
        BadFormat(format);
    }
    auto length = static_cast<int>(Utf16Length(text));
    // Width is measured by Utf16Length rather than in bytes. Spaces pad on the left, or on the
    // right after a minus flag.
    if (width > length) {
      std::string pad(static_cast<std::size_t>(width - length), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(uint64_t value, int digits) {
  char buffer[32];
  // Writes uppercase hex, zero-padded to at least digits characters; IntToHex(255, 4) gives 00FF.
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

bool TryStrToInt64(std::string_view s, int64_t& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t magnitude = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  // Decimal text must fit int64_t, which allows -9223372036854775808. Hexadecimal text takes any
  // 64-bit pattern, so "$FFFFFFFFFFFFFFFF" is -1, and a minus sign wraps the value.
  if (base == 10) {
    if (magnitude > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  } else {
    value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  }
  return true;
}

bool TryStrToInt(std::string_view s, int32_t& value) {
  int64_t v;
  if (!TryStrToInt64(s, v)) return false;
  // A $, x or X anywhere marks the text as hexadecimal. Such values up to UINT32_MAX are read as
  // 32-bit patterns, so "$FFFFFFFF" gives -1 instead of failing the range check.
  bool hex = s.find_first_of("$xX") != std::string_view::npos;
  if (hex && v >= 0 && v <= int64_t(UINT32_MAX)) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

std::string FloatToStr(double value) { return FloatToStr(value, Platform::Locale::FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& settings) {
  // NaN and infinities get fixed texts. Other values print with 15 significant digits, as 1E20 or
  // 0.1.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  return FormatFloat('g', value, 15, settings);
}

bool TryStrToFloat(std::string_view s, double& value) {
  return TryStrToFloat(s, value, Platform::Locale::FormatSettings());
}

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings) {
  std::string t = Trim(s);
  // Only the locale's separator stands for the decimal point.
  std::string plain;
  const std::string& sep = settings.DecimalSeparator;
  // The separator is replaced by '.', and a literal '.' that is not the separator is rejected.
  // With "," as separator, "1,5" reads 1.5 and "1.5" fails. Letters other than e and E are
  // refused, so "inf" and "nan" never parse.
  for (std::size_t i = 0; i < t.size();) {
    if (!sep.empty() && t.compare(i, sep.size(), sep) == 0) {
      plain += '.';
      i += sep.size();
      continue;
    }
    char c = t[i++];
    if (c == '.' || !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
    plain += c;
  }
  if (plain.empty()) return false;
  const char* begin = plain.data();
  // from_chars takes no leading plus, so it is skipped here.
  if (*begin == '+') ++begin;
  double v = 0;
  auto r = std::from_chars(begin, plain.data() + plain.size(), v);
  if (r.ec != std::errc() || r.ptr != plain.data() + plain.size()) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view s) { return StrToFloat(s, Platform::Locale::FormatSettings()); }

double StrToFloat(std::string_view s, const TFormatSettings& settings) {
  double v;
  if (!TryStrToFloat(s, v, settings)) throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string UpperCase(std::string_view s) {
  // Only ASCII letters change, and other bytes, including UTF-8 sequences, pass through; the Ansi
  // variants below defer to Platform::Locale instead.
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool SameText(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }
std::string AnsiUpperCase(std::string_view s) { return Platform::Locale::UpperCase(s); }
std::string AnsiLowerCase(std::string_view s) { return Platform::Locale::LowerCase(s); }
bool AnsiSameText(std::string_view a, std::string_view b) { return Platform::Locale::CompareText(a, b) == 0; }
bool AnsiSameStr(std::string_view a, std::string_view b) { return Platform::Locale::CompareStr(a, b) == 0; }
int AnsiCompareText(std::string_view a, std::string_view b) { return Platform::Locale::CompareText(a, b); }
int AnsiCompareStr(std::string_view a, std::string_view b) { return Platform::Locale::CompareStr(a, b); }

}  // namespace Rtl
