#pragma once
// The HTTP client: a connection, GET streams, explicit requests with a body, and a web
// client that does a whole exchange (credentials prompt included) in one call. "https"
// addresses go over TLS with the certificate and revocation checks of the platform.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Common.Net.h"
#include "platform/Platform.Http.h"
#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.Streams.h"

namespace Common::Net::WinInet {

enum class TWinInetProxyKind { pkNone, pkDefault, pkUserSettings, pkUserSettingsWithAuthority };
using enum TWinInetProxyKind;

enum class TWinInetHTTPRequestFlag { rfInternetFlagReload };
using enum TWinInetHTTPRequestFlag;
using TWinInetHTTPRequestFlags = std::set<TWinInetHTTPRequestFlag>;

// INTERNET_FLAG_RELOAD: from the server, not from a local cache.
inline constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000u;

// The largest answer the client holds in memory for the caller (bytes, text, a listing).
inline constexpr int64_t MaxAnswerInMemory = int64_t{64} << 20;

class EWinInetException : public Rtl::Exception {
public:
  EWinInetException(std::string message, int32_t errorCode) : Rtl::Exception(std::move(message)), ErrorCode(errorCode) {}
  int32_t ErrorCode;
};

class EHttpStatusException : public Rtl::Exception {
public:
  // The message is "<code>: <status text>". Credentials in the request block are masked.
  EHttpStatusException(int32_t statusCode, std::string statusMessage, std::string request, std::string extendedData);
  int32_t StatusCode;
  std::string StatusMessage;
  std::string Request;
  std::string ExtendedData;
};

// A header block with the values of Authorization and Proxy-Authorization replaced by "***".
std::string MaskCredentials(const std::string& headers);
// The URL text without the credentials between "://" and "@".
std::string UrlWithoutCredentials(const std::string& url);

class TWinInetProxySettings : public Rtl::TObject {
public:
  void Assign(const TWinInetProxySettings& source);
  TWinInetProxyKind Kind = pkDefault;
  std::string Host;
  int32_t Port = 0;
  std::string Login;
  std::string Password;
};

// Raises EWinInetException (or the operating-system error) for a failed platform call.
bool WinInetCheck(bool success);

class TWinInetConnection : public Rtl::TObject {
public:
  TWinInetConnection();
  ~TWinInetConnection() override;

  void Connect();
  void Disconnect();
  bool Connected() const { return FSession.IsOpen(); }

  std::string Host;
  int32_t Port = 0;
  std::string Login;
  std::string Password;
  // TLS: set for "https" addresses.
  bool Secure = false;
  TWinInetProxySettings& ProxySettings() { return *FProxySettings; }
  Platform::Http::TSession& ConnectHandle() { return FSession; }

protected:
  virtual uint32_t GetServiceType() const = 0;
  virtual uint32_t GetConnectFlags() const { return 0; }

private:
  Platform::Http::TSession FSession;
  std::unique_ptr<TWinInetProxySettings> FProxySettings;
};

class TWinInetHTTPStream;

class TWinInetHTTP : public TWinInetConnection {
public:
  TWinInetHTTP() { Port = 80; }

  // GET with the cache bypassed; the caller owns the stream.
  std::unique_ptr<TWinInetHTTPStream> OpenStream(const std::string& path);
  // "http" or "https" (letter case ignored), else EInvalidUriException.
  std::unique_ptr<TWinInetHTTPStream> OpenStream(const TUri& uri);
  void DownloadFile(const std::string& sourcePath, Rtl::TStream& destStream);
  // Into a temporary file beside the target, moved over it only when complete.
  void DownloadFile(const std::string& sourcePath, const std::string& destFilename);
  // The answer's file name, else the default, else the path's; saved inside destPath.
  std::string DownloadWithPreferableFilename(const std::string& sourcePath, const std::string& destPath,
                                             const std::string& defaultFilename);

  static void Download(const std::string& url, Rtl::TStream& destStream);
  static void Download(const std::string& url, const std::string& destFilename);
  static Rtl::TBytes SendData(const std::string& url, const std::string& verb, Rtl::TStream* data,
                              const std::string& userName, const std::string& password);
  static Rtl::TBytes SendData(const std::string& url, const std::string& verb, const Rtl::TBytes& data,
                              const std::string& userName, const std::string& password);

  // Host, port (80 or 443 by default) and TLS from an address.
  void SetAddress(const TUri& uri);

protected:
  uint32_t GetServiceType() const override { return 3; }  // INTERNET_SERVICE_HTTP
};

// Reads the body of an answer from a request it does not own.
class TWinInetStream : public Rtl::TStream {
public:
  explicit TWinInetStream(Platform::Http::TRequest* handle) : FHandle(handle) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, Rtl::TSeekOrigin origin) override;
  int64_t Size() override { return -1; }

  int64_t CopyWhileReadableTo(Rtl::TStream& dest, int64_t maxBytes);
  Rtl::TBytes ToBytes();
  void SaveToStream(Rtl::TStream& stream);
  void SaveToFile(const std::string& destFilename, bool canOverride);
  Platform::Http::TRequest* Handle() const { return FHandle; }

protected:
  Platform::Http::TRequest* FHandle;
};

class TWinInetHTTPStream : public TWinInetStream {
public:
  TWinInetHTTPStream(TWinInetHTTP& http, const std::string& path, bool disableCache);
  ~TWinInetHTTPStream() override;
  std::string GetFilename();

  static void AddHeaderToRequest(Platform::Http::TRequest& request, const std::string& header);
  static std::string GetHeaders(Platform::Http::TRequest& request, bool forRequest);

private:
  std::unique_ptr<Platform::Http::TRequest> FRequest;
};

class TWinInetHTTPResponse;

class TWinInetHTTPRequest : public Rtl::TObject {
public:
  TWinInetHTTPRequest(TWinInetHTTP& http, const std::string& path, const std::string& verb,
                      const TWinInetHTTPRequestFlags& flags);
  TWinInetHTTPRequest(TWinInetHTTP& http, const std::string& path, const std::string& verb, uint32_t flags);
  ~TWinInetHTTPRequest() override;

  void AddHeader(const std::string& header);
  // The body, created on first use; EInvalidOperation after GetResponse.
  Rtl::TMemoryStream& RequestStream();
  // Sends the request (with "Content-Length" when there is a body); at most once.
  std::unique_ptr<TWinInetHTTPResponse> GetResponse(bool checkStatusCode);
  Platform::Http::TRequest& Handle() { return *FHandle; }

private:
  std::shared_ptr<Platform::Http::TRequest> FHandle;  // shared with the response: the later one closes it
  TWinInetHTTP& FHTTP;
  std::unique_ptr<Rtl::TMemoryStream> FRequestStream;
  bool FResponseRequested = false;
};

class TWinInetHTTPResponse : public Rtl::TObject {
public:
  explicit TWinInetHTTPResponse(std::shared_ptr<Platform::Http::TRequest> handle);
  TWinInetStream& ResponseStream() { return *FResponseStream; }
  int32_t StatusCode();
  Platform::Http::TRequest& Handle() { return *FHandle; }

private:
  std::shared_ptr<Platform::Http::TRequest> FHandle;
  std::unique_ptr<TWinInetStream> FResponseStream;
};

class TWinInetWebClient : public Rtl::TObject {
public:
  TWinInetWebClient();

  void SendRequest(const std::string& url, const std::string& verb, Rtl::TStream* request, Rtl::TStream* response);
  // At most MaxAnswerInMemory bytes; a longer answer fails.
  Rtl::TBytes DownloadData(const std::string& url);
  void DownloadData(const std::string& url, Rtl::TStream& dest);
  // Into a temporary file beside the target, moved over it only when complete.
  void DownloadData(const std::string& url, const std::string& destFilename);
  std::string DownloadString(const std::string& url);
  std::string UploadString(const std::string& url, const std::string& request);

  std::map<std::string, std::string> Headers;
  std::string BaseUrl;
  std::string Password;
  std::string Login;
  bool LoginPromt = false;
  bool ForceReload = false;
  std::string ResponseStatusText;
  std::string RequestHeaders;  // credentials masked
  int32_t ResponseStatusCode = 0;
  bool ShouldCheckStatusCode = true;
  TWinInetProxySettings& ProxySettings() { return *FProxySettings; }

private:
  std::unique_ptr<TWinInetProxySettings> FProxySettings;
};

// Raise EHttpStatusException for a status above 399.
void CheckHttpStatus(Platform::Http::TRequest& request);
int32_t QueryStatusCode(Platform::Http::TRequest& request);
std::string QueryStatusText(Platform::Http::TRequest& request);
std::string QueryRawRequestHeaders(Platform::Http::TRequest& request);
// true: send again with what the user entered; false: keep the answer; cancel: silent abort.
bool PromptForCredentials(Platform::Http::TRequest& request);

// A memory stream that refuses to grow past a limit (an answer held in memory).
class TLimitedMemoryStream : public Rtl::TMemoryStream {
public:
  explicit TLimitedMemoryStream(int64_t limit) : FLimit(limit) {}
  int64_t Write(const void* buffer, int64_t count) override;

private:
  int64_t FLimit;
};

}  // namespace Common::Net::WinInet
