/*
 * Sends HTTP requests through the platform WinInet wrapper and reports failures as exceptions.
 * TWinInetConnection opens a session and connection, choosing the proxy mode from its settings.
 * TWinInetHTTPStream performs a GET and follows redirects only on the same server.
 * TWinInetHTTPRequest and TWinInetHTTPResponse share one request handle for requests that carry a
 * body. TWinInetWebClient builds a new connection for each redirect hop, sends the client's
 * credentials only to the first host, and masks them in the request headers it records. Downloads
 * to a file go through a temporary file that replaces the target only after success.
 */
#include "Common.Net.WinInet.h"

#include <algorithm>
#include <cctype>

#include "Common.ExceptionEx.h"
#include "Common.SysUtils.h"
#include "platform/Platform.Errors.h"
#include "platform/Platform.Files.h"
#include "platform/Platform.Guid.h"
#include "rtl/Rtl.Format.h"
#include "rtl/Rtl.Text.h"

namespace Common::Net::WinInet {

namespace Http = Platform::Http;

namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Rtl::AnsiSameText(text.substr(0, prefix.size()), prefix);
}

// Hop counters start at 0 for the first request, so at most ten redirects are followed and an
// eleventh one fails.
constexpr int kMaxRedirects = 10;

[[noreturn]] void FailWith(uint32_t code) {
  // The code is set as the last error so that WinInetCheck(false) builds its usual WinInet
  // exception for it.
  Platform::Errors::SetLastErrorCode(code);
  WinInetCheck(false);
  throw EWinInetException("", static_cast<int32_t>(code));  // not reached
}

// The target of a redirect answer, as the server wrote it; empty for any other answer.
std::string RedirectLocation(Http::TRequest& request) {
  uint32_t status = 0;
  if (!request.QueryStatusCode(status)) return {};
  // Only these status codes count as redirects. The first header line that begins with "Location:"
  // in any letter case gives the target.
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return {};
  std::string headers;
  if (!request.QueryRawHeaders(false, headers)) return {};
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? headers.size() : end + 1;
    if (StartsWithIgnoreCase(line, "Location:")) return Rtl::Trim(std::string_view(line).substr(9));
  }
  return {};
}

// A redirect target as a full URL: absolute, from the server's root, or beside the current path.
std::string ResolveLocation(const std::string& scheme, const std::string& host, int32_t port, const std::string& path,
                            const std::string& location) {
  if (StartsWithIgnoreCase(location, "http://") || StartsWithIgnoreCase(location, "https://")) return location;
  std::string server = scheme + "://" + host + ":" + std::to_string(port);
  if (!location.empty() && location[0] == '/') return server + location;
  std::string folder = path.substr(0, path.find('?'));
  folder = folder.substr(0, folder.rfind('/') + 1);
  if (folder.empty()) folder = "/";
  return server + folder + location;
}

// Writes through `fill` into a new file beside `target` and puts it in the target's place
// only when `fill` returns: a failed download leaves no file and an existing target as it was.
template <class TFill>
void WriteFileWhole(const std::string& target, TFill fill) {
  Platform::Guid::TGUID guid;
  Platform::Guid::Create(guid);
  // The temporary name takes parts of a fresh GUID, so concurrent downloads of the same target do
  // not share a temporary file.
  std::string temp = target + "." + Rtl::Format("%.8x%.4x", {static_cast<int32_t>(guid.D1), guid.D2}) + ".download";
  try {
    {
      Rtl::TFileStream file(temp, Rtl::fmCreate);
      fill(file);
    }
    if (!Platform::Files::MoveReplacing(temp, target)) Rtl::RaiseLastOSError();
  } catch (...) {
    Platform::Files::RemoveFile(temp);
    throw;
  }
}

}  // namespace

// --- errors ---------------------------------------------------------------------------

std::string MaskCredentials(const std::string& headers) {
  // Lines are copied with their endings. Only the values of headers named exactly Authorization or
  // Proxy-Authorization (any case, with blanks before the colon ignored) are replaced. For
  // example, "Authorization: Basic abc\r\n" becomes "Authorization: ***\r\n". A line without a
  // colon passes unchanged.
  std::string out;
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    size_t next = end == std::string::npos ? headers.size() : end + 1;
    std::string_view line(headers.data() + start, next - start);
    size_t colon = line.find(':');
    std::string_view name = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The length checks stop longer names that merely start with these words from being masked.
    if ((StartsWithIgnoreCase(name, "Authorization") && name.size() == 13) ||
        (StartsWithIgnoreCase(name, "Proxy-Authorization") && name.size() == 19)) {
      out.append(line.substr(0, colon + 1));
      out += " ***";
      size_t eol = line.find_first_of("\r\n");
      if (eol != std::string_view::npos) out.append(line.substr(eol));
    } else {
      out.append(line);
    }
    start = next;
  }
  return out;
}

std::string UrlWithoutCredentials(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t authority = scheme + 3;
  size_t end = url.find_first_of("/?#", authority);
  size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < authority) return url;
  return url.substr(0, authority) + url.substr(at + 1);
}

EHttpStatusException::EHttpStatusException(int32_t statusCode, std::string statusMessage, std::string request,
                                           std::string extendedData)
    : Rtl::Exception(std::to_string(statusCode) + ": " + statusMessage),
      StatusCode(statusCode),
      StatusMessage(std::move(statusMessage)),
      Request(MaskCredentials(request)),
      ExtendedData(std::move(extendedData)) {}

// Returns true on success. On failure it always throws: an OS error when WinInet has no text for
// the code, otherwise EWinInetException.
bool WinInetCheck(bool success) {
  if (success) return success;
  uint32_t code = Platform::Errors::LastErrorCode();
  std::optional<std::string> text = Http::ErrorMessage(code);
  if (!text) {
    Platform::Errors::SetLastErrorCode(code);
    Rtl::RaiseOSError(code);
  }
  std::string message = Rtl::Format("WinInet error (%d): %s", {static_cast<int32_t>(code), *text});
  // For code 12003 the last response text from the server is appended to the message.
  if (code == 12003) message += Http::LastResponseInfo();
  // The code is set again just before throwing, since building the message may overwrite the last
  // error, so handlers see the failure's own code.
  Platform::Errors::SetLastErrorCode(code);
  throw EWinInetException(message, static_cast<int32_t>(code));
}

// --- connection -------------------------------------------------------------------------

void TWinInetProxySettings::Assign(const TWinInetProxySettings& source) {
  Login = source.Login;
  Password = source.Password;
  Host = source.Host;
  Port = source.Port;
  Kind = source.Kind;
}

TWinInetConnection::TWinInetConnection() : FProxySettings(std::make_unique<TWinInetProxySettings>()) {}

TWinInetConnection::~TWinInetConnection() { Disconnect(); }

void TWinInetConnection::Connect() {
  try {
    Http::TAccess access = Http::TAccess::Preconfigured;
    std::string proxyName;
    // pkUserSettings and pkUserSettingsWithAuthority name the proxy as "host:port". pkNone
    // connects directly, and pkDefault uses the system's preconfigured settings.
    switch (FProxySettings->Kind) {
      case pkDefault:
        break;
      case pkUserSettings:
      case pkUserSettingsWithAuthority:
        access = Http::TAccess::NamedProxy;
        proxyName = FProxySettings->Host + ":" + std::to_string(FProxySettings->Port);
        break;
      case pkNone:
        access = Http::TAccess::Direct;
        break;
    }
    WinInetCheck(FSession.Open(access, proxyName));
    std::string server = Host;
    if (size_t scheme = server.find("://"); scheme != std::string::npos) {
      if (StartsWithIgnoreCase(server, "https://")) Secure = true;
      server = server.substr(scheme + 3);
    }
    WinInetCheck(FSession.Connect(server, static_cast<uint16_t>(Port), Login, Password, Secure));
    // Proxy credentials are applied only after the connection exists, and only for the kind that
    // carries them.
    if (FProxySettings->Kind == pkUserSettingsWithAuthority)
      WinInetCheck(FSession.SetProxyCredentials(FProxySettings->Login, FProxySettings->Password));
  } catch (...) {
    // Any failure leaves the session closed and is reported as one connection error.
    Disconnect();
    throw ExceptionEx::ExceptionEx("Ошибка при подключении к серверу");
  }
}

void TWinInetConnection::Disconnect() { FSession.Close(); }

// --- streams ----------------------------------------------------------------------------

int64_t TWinInetStream::Read(void* buffer, int64_t count) {
  uint32_t done = 0;
  // The handle takes 32-bit counts, so larger requests are capped and may return fewer bytes. A
  // return of 0 marks the end of the data.
  WinInetCheck(FHandle->Read(buffer, static_cast<uint32_t>(std::min<int64_t>(count, 0x7FFFFFFF)), done));
  return done;
}

int64_t TWinInetStream::Write(const void* buffer, int64_t count) {
  uint32_t done = 0;
  WinInetCheck(FHandle->Write(buffer, static_cast<uint32_t>(std::min<int64_t>(count, 0x7FFFFFFF)), done));
  return done;
}

int64_t TWinInetStream::Seek(int64_t offset, Rtl::TSeekOrigin origin) {
  int64_t position = 0;
  int o = origin == Rtl::soBeginning ? 0 : origin == Rtl::soCurrent ? 1 : 2;
  // The offset is cut to 32 bits. The origin is passed as 0, 1 or 2 for beginning, current and
  // end.
  WinInetCheck(FHandle->Seek(static_cast<int32_t>(offset), o, position));
  return position;
}

int64_t TWinInetStream::CopyWhileReadableTo(Rtl::TStream& dest, int64_t maxBytes) {
  uint8_t buffer[4096];
  int64_t copied = 0;
  // Copies 4 KiB at a time until maxBytes are copied or a read returns nothing, and returns the
  // total.
  while (copied < maxBytes) {
    int64_t n = Read(buffer, std::min<int64_t>(sizeof buffer, maxBytes - copied));
    if (n == 0) break;
    dest.WriteBuffer(buffer, n);
    copied += n;
  }
  return copied;
}

Rtl::TBytes TWinInetStream::ToBytes() {
  // The cap makes an answer above MaxAnswerInMemory fail with EWriteError instead of growing
  // without bound.
  TLimitedMemoryStream bytes(MaxAnswerInMemory);
  CopyWhileReadableTo(bytes, 2147483647);
  return Rtl::TBytes(bytes.Memory(), bytes.Memory() + bytes.Size());
}

void TWinInetStream::SaveToStream(Rtl::TStream& stream) { CopyWhileReadableTo(stream, 2147483647); }

void TWinInetStream::SaveToFile(const std::string& destFilename, bool canOverride) {
  // With canOverride false an existing file is an error; otherwise WriteFileWhole replaces it only
  // after a complete download.
  if (!canOverride && Platform::Files::FileExists(destFilename))
    throw Rtl::Exception(Rtl::Format("Файл \"%s\" уже существует", {destFilename}));
  WriteFileWhole(destFilename, [&](Rtl::TStream& file) { CopyWhileReadableTo(file, INT64_MAX); });
}

namespace {
// The headers every GET stream carries.
void AddFixedHeaders(Http::TRequest& request) {
  TWinInetHTTPStream::AddHeaderToRequest(request, "Accept: */*");
  TWinInetHTTPStream::AddHeaderToRequest(request, "Proxy-Connection: Keep-Alive");
  TWinInetHTTPStream::AddHeaderToRequest(request, "Accept-Language: ru");
  TWinInetHTTPStream::AddHeaderToRequest(
      request, "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)");
}
}  // namespace

// FHandle points into FRequest, which this object owns, so the base stream reads from the request
// for as long as the stream exists.
TWinInetHTTPStream::TWinInetHTTPStream(TWinInetHTTP& http, const std::string& path, bool disableCache)
    : TWinInetStream(nullptr), FRequest(std::make_unique<Http::TRequest>()) {
  FHandle = FRequest.get();
  WinInetCheck(FRequest->Open(http.ConnectHandle(), "GET", path, disableCache));
  try {
    AddFixedHeaders(*FRequest);
    WinInetCheck(FRequest->Send(nullptr, 0, false));
    // Redirects on the same server are followed on this connection; another server fails.
    std::string current = path;
    const std::string scheme = http.Secure ? "https" : "http";
    for (int hops = 0;; ++hops) {
      std::string location = RedirectLocation(*FRequest);
      if (location.empty()) break;
      if (hops == kMaxRedirects) FailWith(Http::errRedirectFailed);
      TUri target(ResolveLocation(scheme, http.Host, http.Port, current, location));
      // The same server needs the same scheme exactly, the same host in any letter case, and the
      // same port, with the scheme's default port when the target names none.
      const bool sameServer = StartsWithIgnoreCase(target.Protocol, scheme) && target.Protocol.size() == scheme.size() &&
                              Rtl::AnsiSameText(target.Host, http.Host) &&
                              target.PortOrDefault(http.Secure ? 443 : 80) == http.Port;
      if (!sameServer) FailWith(Http::errRedirectFailed);
      current = target.PathAndQuery();
      // The same request object is closed and reopened for the new path on the existing
      // connection.
      FRequest->Close();
      WinInetCheck(FRequest->Open(http.ConnectHandle(), "GET", current, disableCache));
      AddFixedHeaders(*FRequest);
      WinInetCheck(FRequest->Send(nullptr, 0, false));
    }
  } catch (...) {
    // A failure in any send or redirect closes the request before the exception continues.
    FRequest->Close();
    throw;
  }
}

TWinInetHTTPStream::~TWinInetHTTPStream() = default;

void TWinInetHTTPStream::AddHeaderToRequest(Http::TRequest& request, const std::string& header) {
  // Each header added to a request ends with CRLF.
  WinInetCheck(request.AddHeader(header + "\r\n"));
}

std::string TWinInetHTTPStream::GetHeaders(Http::TRequest& request, bool forRequest) {
  std::string block;
  if (!request.QueryRawHeaders(forRequest, block)) {
    uint32_t code = Platform::Errors::LastErrorCode();
    // A request without such headers gives an empty block; any other failure raises an OS error.
    if (code == Http::errHeaderNotFound) return {};
    Rtl::RaiseOSError(code);
  }
  return block;
}

std::string TWinInetHTTPStream::GetFilename() {
  std::string headers = GetHeaders(*FRequest, false);
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? headers.size() : end + 1;
    // The first Content-Disposition line with "filename=" decides the result. The value runs to
    // the first blank and is then trimmed, so "attachment; filename=report.pdf" gives
    // "report.pdf".
    if (!StartsWithIgnoreCase(line, "Content-Disposition:")) continue;
    size_t at = line.find("filename=");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 9);
    size_t blank = rest.find(' ');
    return Rtl::Trim(blank == std::string::npos ? rest : rest.substr(0, blank));
  }
  return {};
}

// --- HTTP connection ----------------------------------------------------------------------

void TWinInetHTTP::SetAddress(const TUri& uri) {
  // Secure is set only for the scheme "https" in any letter case. The port defaults to 443 when
  // secure and 80 otherwise.
  Secure = StartsWithIgnoreCase(uri.Protocol, "https") && uri.Protocol.size() == 5;
  Host = uri.Host;
  Port = uri.PortOrDefault(Secure ? 443 : 80);
}

std::unique_ptr<TWinInetHTTPStream> TWinInetHTTP::OpenStream(const std::string& path) {
  // Streams opened by path always bypass the cache.
  return std::make_unique<TWinInetHTTPStream>(*this, path, true);
}

std::unique_ptr<TWinInetHTTPStream> TWinInetHTTP::OpenStream(const TUri& uri) {
  std::string scheme = uri.Protocol;
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https")
    throw EInvalidUriException("Допустим только http-протокол.\r\n" + UrlWithoutCredentials(uri.SourceUri));
  SetAddress(uri);
  Connect();
  return OpenStream(uri.Path);
}

void TWinInetHTTP::DownloadFile(const std::string& sourcePath, Rtl::TStream& destStream) {
  auto stream = OpenStream(sourcePath);
  // A status above 399 raises before any byte reaches destStream.
  CheckHttpStatus(*stream->Handle());
  stream->CopyWhileReadableTo(destStream, INT64_MAX);
}

void TWinInetHTTP::DownloadFile(const std::string& sourcePath, const std::string& destFilename) {
  WriteFileWhole(destFilename, [&](Rtl::TStream& file) { DownloadFile(sourcePath, file); });
}

std::string TWinInetHTTP::DownloadWithPreferableFilename(const std::string& sourcePath, const std::string& destPath,
                                                         const std::string& defaultFilename) {
  auto stream = OpenStream(sourcePath);
  CheckHttpStatus(*stream->Handle());
  std::string name = stream->GetFilename();
  // The name comes from Content-Disposition, then defaultFilename, then the URL's last segment.
  // The file is overwritten if it exists.
  if (name.empty()) name = defaultFilename;
  if (name.empty()) name = ExtractUriFileName(sourcePath);
  name = ExtractUriFileName(name);  // its last component only: never outside destPath
  std::string target = SysUtils::IncludeTrailingPathDelimiter(destPath) + name;
  stream->SaveToFile(target, true);
  return target;
}

void TWinInetHTTP::Download(const std::string& url, Rtl::TStream& destStream) {
  // Each call uses its own connection, closed when http goes out of scope.
  TWinInetHTTP http;
  TUri uri(url);
  http.SetAddress(uri);
  http.Connect();
  http.DownloadFile(uri.Path, destStream);
}

void TWinInetHTTP::Download(const std::string& url, const std::string& destFilename) {
  WriteFileWhole(destFilename, [&](Rtl::TStream& file) { Download(url, file); });
}

Rtl::TBytes TWinInetHTTP::SendData(const std::string& url, const std::string& verb, Rtl::TStream* data,
                                   const std::string& userName, const std::string& password) {
  TWinInetHTTP http;
  TUri uri(url);
  // A given userName replaces the URL's own credentials; otherwise those embedded in the URL are
  // used.
  if (!userName.empty()) {
    http.Login = userName;
    http.Password = password;
  } else {
    http.Login = uri.UserName;
    http.Password = uri.Password;
  }
  http.SetAddress(uri);
  http.Connect();
  TWinInetHTTPRequest request(http, uri.Path, verb, TWinInetHTTPRequestFlags{});
  if (data) {
    // The body is sent from its start, whatever the caller's position.
    data->SetPosition(0);
    request.RequestStream().CopyFrom(*data, 0);
  }
  // Passing true raises on a status above 399. The answer is then read whole, within
  // MaxAnswerInMemory.
  auto response = request.GetResponse(true);
  return response->ResponseStream().ToBytes();
}

Rtl::TBytes TWinInetHTTP::SendData(const std::string& url, const std::string& verb, const Rtl::TBytes& data,
                                   const std::string& userName, const std::string& password) {
  Rtl::TBytesStream stream(data);
  return SendData(url, verb, &stream, userName, password);
}

// --- explicit requests ----------------------------------------------------------------------

TWinInetHTTPRequest::TWinInetHTTPRequest(TWinInetHTTP& http, const std::string& path, const std::string& verb,
                                         const TWinInetHTTPRequestFlags& flags)
    : TWinInetHTTPRequest(http, path, verb, flags.count(rfInternetFlagReload) ? INTERNET_FLAG_RELOAD : 0u) {}

TWinInetHTTPRequest::TWinInetHTTPRequest(TWinInetHTTP& http, const std::string& path, const std::string& verb,
                                         uint32_t flags)
    : FHandle(std::make_shared<Http::TRequest>()), FHTTP(http) {
  WinInetCheck(FHandle->Open(http.ConnectHandle(), verb, path, (flags & INTERNET_FLAG_RELOAD) != 0));
}

TWinInetHTTPRequest::~TWinInetHTTPRequest() = default;

void TWinInetHTTPRequest::AddHeader(const std::string& header) { TWinInetHTTPStream::AddHeaderToRequest(*FHandle, header); }

Rtl::TMemoryStream& TWinInetHTTPRequest::RequestStream() {
  if (FResponseRequested) throw Rtl::EInvalidOperation("Нельзя писать в RequestStream после вызова GetResponse");
  // The body stream is created on first use; a request that never asks for it is sent without a
  // body.
  if (!FRequestStream) FRequestStream = std::make_unique<Rtl::TMemoryStream>();
  return *FRequestStream;
}

std::unique_ptr<TWinInetHTTPResponse> TWinInetHTTPRequest::GetResponse(bool checkStatusCode) {
  if (FRequestStream) {
    // With a body, its length is declared and its bytes are sent in one call; without one an empty
    // request is sent.
    AddHeader("Content-Length: " + std::to_string(FRequestStream->Size()));
    WinInetCheck(FHandle->Send(FRequestStream->Memory(), static_cast<uint64_t>(FRequestStream->Size()), true));
  } else {
    WinInetCheck(FHandle->Send(nullptr, 0, false));
  }
  // The response shares the handle, so the request handle stays open while either object exists.
  auto response = std::make_unique<TWinInetHTTPResponse>(FHandle);
  // Set before the status check, so body writes are refused even when that check throws.
  FResponseRequested = true;
  if (checkStatusCode) CheckHttpStatus(*FHandle);
  return response;
}

TWinInetHTTPResponse::TWinInetHTTPResponse(std::shared_ptr<Http::TRequest> handle)
    : FHandle(std::move(handle)), FResponseStream(std::make_unique<TWinInetStream>(FHandle.get())) {}

int32_t TWinInetHTTPResponse::StatusCode() { return QueryStatusCode(*FHandle); }

// --- status ------------------------------------------------------------------------------

int32_t QueryStatusCode(Http::TRequest& request) {
  uint32_t code = 0;
  WinInetCheck(request.QueryStatusCode(code));
  return static_cast<int32_t>(code);
}

std::string QueryStatusText(Http::TRequest& request) {
  std::string text;
  WinInetCheck(request.QueryStatusText(text));
  // Status text is cut to 255 characters.
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string QueryRawRequestHeaders(Http::TRequest& request) {
  std::string block;
  // A single blank stands for unavailable or empty headers, so the result is never empty.
  if (!request.QueryRawHeaders(true, block) || block.empty()) return " ";
  return block;
}

void CheckHttpStatus(Http::TRequest& request) {
  int32_t code = QueryStatusCode(request);
  // Only codes above 399 raise; redirects and other 3xx answers pass.
  if (code > 399) throw EHttpStatusException(code, QueryStatusText(request), QueryRawRequestHeaders(request), "");
}

bool PromptForCredentials(Http::TRequest& request) {
  uint32_t result = request.PromptForCredentials();
  // A retry request gives true, no action gives false, and cancelling aborts silently; any other
  // result raises an OS error.
  if (result == Http::errForceRetry) return true;
  if (result == 0) return false;
  if (result == Http::errUserCancelled) Rtl::Abort();
  Rtl::RaiseOSError(result);
}

// --- web client ----------------------------------------------------------------------------

TWinInetWebClient::TWinInetWebClient() : FProxySettings(std::make_unique<TWinInetProxySettings>()) {}

void TWinInetWebClient::SendRequest(const std::string& url, const std::string& verb, Rtl::TStream* request,
                                    Rtl::TStream* response) {
  std::string full = url;
  bool absolute = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!absolute) full = SysUtils::CombinePath(BaseUrl, url, '/');
  TWinInetHTTPRequestFlags flags;
  if (ForceReload) flags.insert(rfInternetFlagReload);

  // GET follows redirects, each on a new connection (the target may be another server);
  // other verbs report them.
  TWinInetHTTP http;
  std::unique_ptr<TWinInetHTTPRequest> req;
  std::unique_ptr<TWinInetHTTPResponse> answer;
  std::string firstHost;
  for (int hops = 0;; ++hops) {
    TUri uri(full);
    if (hops == 0) firstHost = uri.Host;
    // The previous response and request are released before the connection closes, so no handle
    // outlives its connection.
    answer.reset();
    req.reset();
    http.Disconnect();
    http.ProxySettings().Assign(*FProxySettings);
    http.SetAddress(uri);
    // The client's own credentials go only to the server it was asked to talk to.
    const bool sameHost = Rtl::AnsiSameText(uri.Host, firstHost);
    // The client's own credentials go only to the first host; a redirect to another host uses only
    // what its URL carries.
    http.Login = Login.empty() || !sameHost ? uri.UserName : Login;
    http.Password = Password.empty() || !sameHost ? uri.Password : Password;
    http.Connect();
    for (;;) {
      answer.reset();
      req = std::make_unique<TWinInetHTTPRequest>(http, uri.PathAndQuery(), verb, flags);
      // Each try builds a fresh request, adding the headers and copying the body from its start
      // again, so a retry after a credentials prompt resends everything.
      for (const auto& [name, value] : Headers) req->AddHeader(name + ": " + value);
      if (request) {
        request->SetPosition(0);
        req->RequestStream().CopyFrom(*request, 0);
      }
      answer = req->GetResponse(false);
      int32_t status = answer->StatusCode();
      // 401 and 407 are retried only while LoginPromt is set and the prompt asks for a retry.
      if ((status == 401 || status == 407) && LoginPromt && PromptForCredentials(answer->Handle())) continue;
      break;
    }
    // Only GET follows redirects; for any other verb the redirect answer is what is reported.
    if (verb != "GET") break;
    std::string location = RedirectLocation(answer->Handle());
    if (location.empty()) break;
    if (hops == kMaxRedirects) FailWith(Http::errRedirectFailed);
    // The next hop is resolved against this hop's scheme, host, port and path.
    full = ResolveLocation(http.Secure ? "https" : "http", uri.Host, http.Port, uri.PathAndQuery(), location);
  }
  if (response) {
    int64_t position = response->Position();
    answer->ResponseStream().CopyWhileReadableTo(*response, INT64_MAX);
    // The position is restored to where the answer began, so the caller reads the answer from its
    // first byte.
    response->SetPosition(position);
  }
  ResponseStatusText = QueryStatusText(answer->Handle());
  ResponseStatusCode = answer->StatusCode();
  // The recorded request headers are masked, so credentials never reach RequestHeaders.
  RequestHeaders = MaskCredentials(QueryRawRequestHeaders(answer->Handle()));
  if (ShouldCheckStatusCode) CheckHttpStatus(answer->Handle());
}

Rtl::TBytes TWinInetWebClient::DownloadData(const std::string& url) {
  // The answer is capped at MaxAnswerInMemory.
  TLimitedMemoryStream bytes(MaxAnswerInMemory);
  SendRequest(url, "GET", nullptr, &bytes);
  return Rtl::TBytes(bytes.Memory(), bytes.Memory() + bytes.Size());
}

void TWinInetWebClient::DownloadData(const std::string& url, Rtl::TStream& dest) { SendRequest(url, "GET", nullptr, &dest); }

void TWinInetWebClient::DownloadData(const std::string& url, const std::string& destFilename) {
  WriteFileWhole(destFilename, [&](Rtl::TStream& file) { SendRequest(url, "GET", nullptr, &file); });
}

std::string TWinInetWebClient::DownloadString(const std::string& url) {
  Rtl::TBytes bytes = DownloadData(url);
  // The bytes are returned as they were received, without any text conversion.
  return std::string(bytes.begin(), bytes.end());
}

std::string TWinInetWebClient::UploadString(const std::string& url, const std::string& request) {
  Rtl::TStringStream body(request);
  TLimitedMemoryStream answer(MaxAnswerInMemory);
  SendRequest(url, "POST", &body, &answer);
  return std::string(reinterpret_cast<const char*>(answer.Memory()), static_cast<size_t>(answer.Size()));
}

int64_t TLimitedMemoryStream::Write(const void* buffer, int64_t count) {
  // Refuses any write that would end past FLimit and reports the limit in whole MiB. For example,
  // a limit of 1048576 with position 1048000 and 1000 bytes to write would end at 1049000, so it
  // is refused, reporting 1.
  if (Position() + count > FLimit)
    throw Rtl::EWriteError(Rtl::Format("Ответ сервера больше %d МиБ", {static_cast<int32_t>(FLimit >> 20)}));
  return Rtl::TMemoryStream::Write(buffer, count);
}

}  // namespace Common::Net::WinInet
