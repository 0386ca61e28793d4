#pragma once
// URIs: a text split into scheme, credentials, host, port, path and query parameters and
// built back, with the percent-encoding the networking code shares.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Object.h"

namespace Common::Net {

// A URL the HTTP client does not accept.
class EInvalidUriException : public Rtl::Exception {
public:
  using Rtl::Exception::Exception;
};

// Query parameters: names compared exactly, each at most once, kept in the order added.
class TUriParams {
public:
  // A name already present raises EDuplicateKey.
  void Add(const std::string& name, const std::string& value);
  bool TryGetValue(const std::string& name, std::string& value) const;
  bool ContainsKey(const std::string& name) const;
  int Count() const { return static_cast<int>(FPairs.size()); }
  void Clear() { FPairs.clear(); }
  auto begin() const { return FPairs.begin(); }
  auto end() const { return FPairs.end(); }

private:
  std::vector<std::pair<std::string, std::string>> FPairs;
};

class TUri : public Rtl::TObject {
public:
  TUri() = default;
  explicit TUri(const std::string& uri) { Parse(uri); }

  // Replaces the whole content. A port that is not a number and a malformed escape raise
  // EConvertError, a repeated parameter name EDuplicateKey.
  void Parse(const std::string& uri);
  std::string Build() const;
  std::string ToString() const override { return Build(); }
  // The path and the query as received (still encoded).
  std::string PathAndQuery() const;
  std::string ProtocolOrDefault(const std::string& def) const { return Protocol.empty() ? def : Protocol; }
  int32_t PortOrDefault(int32_t def) const { return Port != 0 ? Port : def; }
  // The value of the first parameter of that name (letter case folded for ASCII letters
  // when asked); empty when there is none.
  std::string ParamByName(const std::string& paramName, bool caseInsensitive) const;

  std::string Protocol;
  std::string Host;
  int32_t Port = 0;
  std::string SourceUri;
  std::string Path;
  std::string UserName;
  std::string Password;
  TUriParams Params;
};

// ASCII letters and digits stay; every other character becomes its UTF-8 bytes as %XX.
std::string PercentEncode(const std::string& text);
// %XX escapes are bytes of UTF-8 text; "+" stays. A bad escape raises EConvertError.
std::string PercentDecode(const std::string& text);
// The text after the last "/" or "\" (all of it when there is neither).
std::string ExtractUriFileName(const std::string& text);

}  // namespace Common::Net
