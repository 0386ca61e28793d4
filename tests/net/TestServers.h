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
  int Tarpit = 0;  // accepts no connection: every connect waits until its timeout
  // A name only the proxies can resolve (empty when the server could not be given one).
  std::string ProxiedHost;
};

const TServers& Servers();
// "http://<host>:<port>" + path; the server also listens on 127.0.0.2 and 127.0.0.3
std::string HttpUrl(const std::string& path, const std::string& host = "127.0.0.1");
// The served tree's folder on disk, as this program sees it.
std::string DavFolder();

inline const char* const kReader = "reader";
inline const char* const kReaderPassword = "Reader-Pass-7";
inline const char* const kProxyUser = "proxyuser";
inline const char* const kProxyPassword = "Proxy-Pass-9";

}  // namespace TestServers
