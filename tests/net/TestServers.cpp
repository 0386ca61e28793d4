#include "TestServers.h"

#include <stdexcept>

#include "support/TestSupport.h"

namespace TestServers {

namespace {

std::string HttpdFolder() { return TestSupport::Join(TestSupport::BinaryDir(), "httpd"); }

TServers Load() {
  const std::string text = TestSupport::ReadFile(TestSupport::Join(HttpdFolder(), "server.env"));
  TServers s;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    if (key == "PROXIED_HOST") s.ProxiedHost = line.substr(eq + 1);
    if (key == "PROXIED_HOST" || eq + 1 == line.size()) continue;
    int value = std::stoi(line.substr(eq + 1));
    if (key == "HTTP_PORT") s.Http = value;
    if (key == "PROXY_PORT") s.Proxy = value;
    if (key == "PROXY_AUTH_PORT") s.ProxyAuth = value;
    if (key == "HTTPS_PORT") s.Https = value;
    if (key == "HTTPS_OTHER_PORT") s.HttpsOther = value;
    if (key == "HTTPS_REVOKED_PORT") s.HttpsRevoked = value;
    if (key == "TARPIT_PORT") s.Tarpit = value;
  }
  if (!s.Http) throw std::runtime_error("the test server's ports are not known: run through CTest (httpd_start)");
  return s;
}

}  // namespace

const TServers& Servers() {
  static const TServers servers = Load();
  return servers;
}

std::string HttpUrl(const std::string& path, const std::string& host) {
  return "http://" + host + ":" + std::to_string(Servers().Http) + path;
}

std::string DavFolder() {
  return TestSupport::Join(TestSupport::Join(HttpdFolder(), "www"), "dav");
}

}  // namespace TestServers
