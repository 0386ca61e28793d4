/*
 * Splits URI text into protocol, credentials, host, port, query parameters and path, and rebuilds
 * text from those parts. Parse decodes query values with PercentDecode, and Build encodes names
 * and values with PercentEncode. TUriParams keeps name/value pairs in insertion order and refuses
 * a name it already holds.
 */
#include "Common.Net.h"

#include "Common.SysUtils.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.StringList.h"
#include "rtl/Rtl.Text.h"

namespace Common::Net {

namespace {

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void TUriParams::Add(const std::string& name, const std::string& value) {
  // The check is a linear search through the pairs, so each Add costs time in proportion to the
  // number already held.
  if (ContainsKey(name)) throw Rtl::EDuplicateKey("Duplicates not allowed");
  FPairs.emplace_back(name, value);
}

bool TUriParams::TryGetValue(const std::string& name, std::string& value) const {
  for (const auto& [n, v] : FPairs)
    if (n == name) {
      value = v;
      return true;
    }
  return false;
}

bool TUriParams::ContainsKey(const std::string& name) const {
  std::string ignored;
  return TryGetValue(name, ignored);
}

void TUri::Parse(const std::string& uri) {
  Protocol.clear();
  Host.clear();
  Path.clear();
  UserName.clear();
  Password.clear();
  Port = 0;
  Params.Clear();
  SourceUri = uri;
  std::string r = uri;

  // Text without "://" leaves Protocol empty, and the whole text is then read as credentials and
  // host onward.
  if (auto p = r.find("://"); p != std::string::npos) {
    Protocol = AsciiLower(r.substr(0, p));
    r.erase(0, p + 3);
  }
  if (r.empty()) return;
  // The "@" is looked for in the whole rest, path and query included.
  if (auto p = r.find('@'); p != std::string::npos) {
    std::string userInfo = r.substr(0, p);
    r.erase(0, p + 1);
    // Password is set only when a colon follows the user name, so "user@host" leaves Password
    // empty.
    auto colon = userInfo.find(':');
    UserName = userInfo.substr(0, colon);
    if (colon != std::string::npos) Password = userInfo.substr(colon + 1);
  }
  auto hostEnd = r.find_first_of(":/?");
  Host = AsciiLower(r.substr(0, hostEnd));
  r.erase(0, hostEnd == std::string::npos ? r.size() : hostEnd);
  if (r.empty()) return;
  if (r[0] == ':') {
    auto portEnd = r.find_first_of("/?");
    Port = Rtl::StrToInt(r.substr(1, portEnd == std::string::npos ? std::string::npos : portEnd - 1));
    r.erase(0, portEnd == std::string::npos ? r.size() : portEnd);
  }
  if (auto q = r.find('?'); q != std::string::npos) {
    Rtl::TStringList items;
    items.Delimiter = '&';
    items.SetDelimitedText(r.substr(q + 1));
    for (int i = 0; i < items.Count(); ++i) {
      const std::string& item = items[i];
      auto eq = item.find('=');
      // An item without '=' gets the empty name, so two such items make the later Add raise
      // EDuplicateKey.
      std::string name = eq == std::string::npos ? "" : item.substr(0, eq);
      // The value of the first item of that name that has one.
      std::string value;
      for (int j = 0; j < items.Count(); ++j) {
        auto e = items[j].find('=');
        if (e != std::string::npos && items[j].compare(0, e, name) == 0) {
          value = items[j].substr(e + 1);
          break;
        }
      }
      // A name that appears twice in the query also raises EDuplicateKey here, because TUriParams
      // refuses duplicates.
      Params.Add(name, PercentDecode(value));
    }
    r.erase(q);
  }
  Path = SysUtils::TStringUtils::DropFirstChar(r, U'/');
}

std::string TUri::PathAndQuery() const {
  // The query is copied raw from SourceUri, so it keeps its original encoding rather than the
  // decoded Params.
  auto q = SourceUri.find('?');
  return q == std::string::npos ? Path : Path + SourceUri.substr(q);
}

std::string TUri::Build() const {
  std::string text = AsciiLower(Protocol) + "://";
  if (!UserName.empty()) text += UserName + ":" + Password + "@";
  // Port 0 writes no port, so a parsed address without a port stays without one.
  std::string host = Port != 0 ? Host + ":" + std::to_string(Port) : Host;
  text += SysUtils::CombinePaths({host, Path}, '/');
  std::string query;
  for (const auto& [name, value] : Params) query += "&" + PercentEncode(name) + "=" + PercentEncode(value);
  // The first '&' becomes '?', so the pairs a=1 and b=2 give "?a=1&b=2".
  if (!query.empty()) query[0] = '?';
  return text + query;
}

std::string TUri::ParamByName(const std::string& paramName, bool caseInsensitive) const {
  for (const auto& [name, value] : Params)
    if (caseInsensitive ? AsciiLower(name) == AsciiLower(paramName) : name == paramName) return value;
  return {};
}

std::string PercentEncode(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (char32_t c : Rtl::Utf8ToUtf32(text)) {
    // Everything except ASCII letters and digits is written as %XX for each UTF-8 byte, so "é"
    // becomes "%C3%A9" and a space becomes "%20".
    if (IsAsciiAlnum(c)) {
      out += static_cast<char>(c);
      continue;
    }
    std::string bytes;
    Rtl::AppendUtf8(bytes, c);
    for (unsigned char b : bytes) {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    std::string digits = text.substr(i + 1, 2);
    // A '%' without two hex digits after it raises EConvertError, and the "$" prefix makes
    // StrToInt read hexadecimal, so "%2F" adds byte 0x2F.
    if (digits.size() < 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[1])))
      throw Rtl::EConvertError("'$" + digits + "' is not a valid integer value");
    bytes += static_cast<char>(Rtl::StrToInt("$" + digits));
    i += 2;
  }
  // Decoded as UTF-8: malformed sequences become U+FFFD.
  return Rtl::Utf16ToUtf8(Rtl::Utf8ToUtf16(bytes));
}

std::string ExtractUriFileName(const std::string& text) {
  // Both '/' and '\' count as separators, and text with neither is returned whole.
  auto p = text.find_last_of("/\\");
  return p == std::string::npos ? text : text.substr(p + 1);
}

}  // namespace Common::Net
