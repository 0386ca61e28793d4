#pragma once
// The ports of the tests' Apache (see httpd.sh), read once from the file it writes.
#include <string>

namespace TestServers {

struct TServers {
  int Http = 0;
  int Proxy = 0;
  int ProxyAuth = 0;
  int Https = 0;
  int HttpsOther = 0;
  int HttpsRevoked = 0;
};

const TServers& Servers();
// "http://127.0.0.1:<port>" + path
std::string HttpUrl(const std::string& path);
// The served tree's folder on disk, as this program sees it.
std::string DavFolder();

inline const char* const kReader = "reader";
inline const char* const kReaderPassword = "Reader-Pass-7";
inline const char* const kProxyUser = "proxyuser";
inline const char* const kProxyPassword = "Proxy-Pass-9";

}  // namespace TestServers
