/*
 * Carries HTTP over the Windows internet API: TSession opens an internet handle and one server
 * connection, and TRequest opens, sends and reads requests on that connection. Connect records the
 * first hop (the server or a named proxy) and whether this server's certificate passed a
 * revocation check recently. On a session's first Send, a TCP connection to that hop is tested
 * within the connect timeout, and a secure session sends a bare HEAD probe to check revocation
 * before the real request goes out. Failures return false and leave the code as the thread's last
 * error through Fail. Timeouts and the credentials prompt are overrides read at each use.
 */
#include "Platform.Http.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "Platform.Windows.h"

#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace Platform::Http {

// Read by SetTimeouts and Send each time; when no value is set, the defaults of TTimeouts apply.
TOverride<TTimeouts> gTimeouts;
// When set to a non-empty function, PromptForCredentials asks it instead of showing the platform's
// dialog.
TOverride<TCredentialsPrompt> gCredentialsPrompt;

namespace {

// Lets callers write `return Fail(code)`: the code becomes the thread's last error, where the
// header says callers look for it.
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// The receive wait also serves as the send wait. This is applied to the session handle and again
// to each request handle.
void SetTimeouts(HINTERNET handle) {
  TTimeouts t = gTimeouts.Get().value_or(TTimeouts{});
  DWORD connect = t.ConnectMs, receive = t.ReceiveMs;
  InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
  InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof receive);
}

// Owns one internet handle and closes it when destroyed. Reset may be called more than once,
// because it clears the value after closing.
struct THandle {
  HINTERNET Value = nullptr;
  ~THandle() { Reset(); }
  void Reset() {
    if (Value) InternetCloseHandle(Value);
    Value = nullptr;
  }
};

// Two calls: the first, with no buffer, only learns the size in bytes and is expected to fail with
// ERROR_INSUFFICIENT_BUFFER; any other failure is returned. The buffer gets one extra character
// for the terminator, and after the second call it is cut to the returned byte count. For example,
// 10 bytes give 6 characters, which are cut back to 5.
bool QueryString(HINTERNET handle, DWORD info, std::string& text) {
  DWORD size = 0;
  if (!HttpQueryInfoW(handle, info, nullptr, &size, nullptr)) {
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return Fail(error);
  }
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(handle, info, buffer.data(), &size, nullptr)) return false;
  buffer.resize(size / sizeof(wchar_t));
  text = Win32::Narrow(buffer);
  return true;
}

// The revocation of the server's certificate, checked through its CRL distribution points:
// Wine's client does not ask for it, and Windows only when a user setting says so.
// 0 when the certificate is good.
DWORD CheckRevocation(HINTERNET request) {
  // The chain the server presented, as the client saw it during the handshake; it is freed at the
  // end whatever the outcome.
  PCCERT_CHAIN_CONTEXT served = nullptr;
  DWORD size = sizeof served;
  if (!InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &served, &size) || !served)
    return ERROR_INTERNET_SEC_CERT_REV_FAILED;
  DWORD result = ERROR_INTERNET_SEC_CERT_REV_FAILED;
  // Only the leaf, the first element of the first chain, is needed; the chain is rebuilt from it
  // with revocation checking for every certificate except the root.
  if (served->cChain > 0 && served->rgpChain[0]->cElement > 0) {
    PCCERT_CONTEXT leaf = served->rgpChain[0]->rgpElement[0]->pCertContext;
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (CertGetCertificateChain(nullptr, leaf, nullptr, leaf->hCertStore, &para,
                                CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain)) {
      DWORD status = chain->TrustStatus.dwErrorStatus;
      // Revoked wins over unknown: a certificate that is both revoked and partly unchecked is
      // reported as revoked. A chain that cannot be built at all leaves the result as a revocation
      // failure.
      if (status & CERT_TRUST_IS_REVOKED)
        result = ERROR_INTERNET_SEC_CERT_REVOKED;
      else if (status & (CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION))
        result = ERROR_INTERNET_SEC_CERT_REV_FAILED;
      else
        result = 0;
      CertFreeCertificateChain(chain);
    }
  }
  CertFreeCertificateChain(served);
  return result;
}

// Wine reports a chain that ends at no trusted authority as a revocation failure: the
// error of an unknown authority is the one that says what is wrong.
DWORD UntrustedAuthorityAsSuch(HINTERNET request, DWORD error) {
  // Any other error is returned unchanged; only a revocation failure is looked at more closely.
  if (error != ERROR_INTERNET_SEC_CERT_REV_FAILED) return error;
  PCCERT_CHAIN_CONTEXT served = nullptr;
  DWORD size = sizeof served;
  if (!InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &served, &size) || !served) return error;
  // A partial chain or an untrusted root turns the error into the invalid-CA code; otherwise the
  // revocation failure stands.
  if (served->TrustStatus.dwErrorStatus & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT))
    error = ERROR_INTERNET_INVALID_CA;
  CertFreeCertificateChain(served);
  return error;
}

}  // namespace

namespace {

// Servers whose certificate passed the revocation check lately: the probe is not repeated for
// each request of a series (a listing, then its documents).
class TCheckedServers {
public:
  // Entries are never removed; an entry older than ten minutes (600000 ms of tick count) simply
  // stops counting. For example, a server added at tick 1000 is recent until tick 601000.
  bool Recent(const std::wstring& server) {
    // The map is shared by every session in the process, so both methods lock.
    std::lock_guard guard(FLock);
    auto found = FChecked.find(server);
    return found != FChecked.end() && GetTickCount64() - found->second < 10 * 60 * 1000;
  }
  void Add(const std::wstring& server) {
    std::lock_guard guard(FLock);
    FChecked[server] = GetTickCount64();
  }

private:
  std::mutex FLock;
  std::map<std::wstring, ULONGLONG> FChecked;
};
// A function-local static, so the registry is built on first use.
TCheckedServers& CheckedServers() {
  static TCheckedServers servers;
  return servers;
}

}  // namespace

// Whether a TCP connection to host:port is made within the connect timeout: Wine's client
// does not keep its connect timeout and waits for the system's (over two minutes). 0 when
// it is, else the client's error for it.
DWORD ConnectWithin(const std::wstring& host, uint16_t port, DWORD timeoutMs) {
  // Winsock is started once per process, and the outcome is kept for every later call.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return 0;  // nothing to check with: the client's own wait stands
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  // A name that does not resolve fails here with the client's own code, before any socket is
  // tried.
  if (GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0 || !found)
    return ERROR_INTERNET_NAME_NOT_RESOLVED;
  DWORD result = ERROR_INTERNET_CANNOT_CONNECT;
  // Each address is tried in turn until one connects; the result is the outcome for the last
  // address tried. A timeout on one address does not stop the loop, and a failed socket() keeps
  // the earlier result.
  for (ADDRINFOW* a = found; a && result; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    u_long nonBlocking = 1;
    // Non-blocking, so that connect returns at once and select can bound the wait by timeoutMs.
    ioctlsocket(s, FIONBIO, &nonBlocking);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      result = 0;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      // Splits the milliseconds into seconds and microseconds; for example, 30000 ms becomes 30 s
      // and 0 µs, and 1500 ms becomes 1 s and 500000 µs.
      timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
      int ready = select(0, nullptr, &writable, &failed, &wait);
      int error = 0;
      int size = sizeof error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
      // A zero from select means the wait ran out. Writable with SO_ERROR 0 means connected.
      // Anything else keeps the cannot-connect code.
      if (ready == 0)
        result = ERROR_INTERNET_TIMEOUT;
      else if (ready > 0 && FD_ISSET(s, &writable) && error == 0)
        result = 0;
    }
    closesocket(s);
  }
  FreeAddrInfoW(found);
  return result;
}

struct TSession::TImpl {
  THandle Session;
  THandle Connection;
  // The next three fields are set by Connect and Send. Reached and RevocationChecked make the
  // first-hop test and the revocation probe run once per session.
  bool Secure = false;
  bool RevocationChecked = false;
  bool Reached = false;
  std::wstring Server;  // host:port
  // Where the connection goes first: the server, or the named proxy; empty when the
  // platform's own settings decide.
  std::wstring FirstHop;
  uint16_t FirstHopPort = 0;
  TAccess Access = TAccess::Preconfigured;
  std::wstring Proxy;
};

TSession::TSession() : FImpl(std::make_unique<TImpl>()) {}
TSession::~TSession() { Close(); }

// The three access kinds map directly to the API's open types. A proxy name is passed only for
// NamedProxy and is kept for Connect to parse. The user agent is an empty string.
bool TSession::Open(TAccess access, const std::string& proxyName) {
  DWORD type = access == TAccess::Direct       ? INTERNET_OPEN_TYPE_DIRECT
               : access == TAccess::NamedProxy ? INTERNET_OPEN_TYPE_PROXY
                                               : INTERNET_OPEN_TYPE_PRECONFIG;
  std::wstring proxy = Win32::Wide(access == TAccess::NamedProxy ? proxyName : std::string());
  FImpl->Session.Value = InternetOpenW(L"", type, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
  if (!FImpl->Session.Value) return false;
  FImpl->Access = access;
  FImpl->Proxy = proxy;
  SetTimeouts(FImpl->Session.Value);
  return true;
}

bool TSession::Connect(const std::string& host, uint16_t port, const std::string& login, const std::string& password,
                       bool secure) {
  if (!FImpl->Session.Value) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  std::wstring h = Win32::Wide(host), l = Win32::Wide(login), p = Win32::Wide(password);
  // The fields below are filled even when InternetConnectW fails; only the return value reports
  // the failure.
  FImpl->Connection.Value = InternetConnectW(FImpl->Session.Value, h.c_str(), port, l.empty() ? nullptr : l.c_str(),
                                             p.empty() ? nullptr : p.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
  FImpl->Secure = secure;
  FImpl->Server = h + L":" + std::to_wstring(port);
  bool direct = FImpl->Access == TAccess::Direct;
  if (FImpl->Access == TAccess::Preconfigured) {
    // The system's settings: only a direct connection has a first hop we know of.
    DWORD size = 0;
    // The first query, with no buffer, only learns the size. A size of zero leaves direct false,
    // so FirstHop stays empty and Send skips the connection test.
    InternetQueryOptionW(FImpl->Session.Value, INTERNET_OPTION_PROXY, nullptr, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    if (size && InternetQueryOptionW(FImpl->Session.Value, INTERNET_OPTION_PROXY, buffer.data(), &size))
      direct = reinterpret_cast<INTERNET_PROXY_INFO*>(buffer.data())->dwAccessType == INTERNET_OPEN_TYPE_DIRECT;
  }
  if (direct) {
    FImpl->FirstHop = h;
    FImpl->FirstHopPort = port;
  } else if (FImpl->Access == TAccess::NamedProxy) {
    // The port follows the last colon, so "host:8080" gives host "host" and port 8080. Without a
    // colon, the whole name is the host and the port is 80.
    size_t colon = FImpl->Proxy.rfind(L':');
    FImpl->FirstHop = FImpl->Proxy.substr(0, colon);
    FImpl->FirstHopPort = colon == std::wstring::npos ? 80 : static_cast<uint16_t>(_wtoi(FImpl->Proxy.c_str() + colon + 1));
  }
  // A server checked within the last ten minutes by any session skips the probe in Send.
  FImpl->RevocationChecked = secure && CheckedServers().Recent(FImpl->Server);
  return FImpl->Connection.Value != nullptr;
}

bool TSession::SetProxyCredentials(const std::string& login, const std::string& password) {
  std::wstring l = Win32::Wide(login), p = Win32::Wide(password);
  return InternetSetOptionW(FImpl->Connection.Value, INTERNET_OPTION_PROXY_USERNAME, l.data(),
                            static_cast<DWORD>(l.size())) &&
         InternetSetOptionW(FImpl->Connection.Value, INTERNET_OPTION_PROXY_PASSWORD, p.data(),
                            static_cast<DWORD>(p.size()));
}

bool TSession::IsOpen() const { return FImpl->Session.Value != nullptr; }
bool TSession::IsConnected() const { return FImpl->Connection.Value != nullptr; }

// The connection handle is closed before the session handle it was opened from.
void TSession::Close() {
  FImpl->Connection.Reset();
  FImpl->Session.Reset();
}

struct TRequest::TImpl {
  THandle Request;
  // Borrowed from the session passed to Open; Send reads and updates its Reached and
  // RevocationChecked flags.
  TSession::TImpl* Session = nullptr;
  std::wstring ObjectName;
  // Kept so the revocation probe in Send opens with the same flags as the request.
  DWORD Flags = 0;
  HINTERNET Connection = nullptr;
  int64_t Received = 0;
  int64_t Expected = -1;  // the stated length, when there is one
};

TRequest::TRequest() : FImpl(std::make_unique<TImpl>()) {}
TRequest::~TRequest() { Close(); }

bool TRequest::Open(TSession& session, const std::string& verb, const std::string& objectName, bool reload) {
  if (!session.FImpl->Connection.Value) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  DWORD flags = reload ? INTERNET_FLAG_RELOAD : 0;
  if (session.FImpl->Secure) flags |= INTERNET_FLAG_SECURE;
  // Redirects are the caller's to follow (Wine's client follows a loop for ever).
  flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  std::wstring v = Win32::Wide(verb), o = Win32::Wide(objectName);
  // Reopening releases the previous request handle first.
  Close();
  FImpl->Session = session.FImpl.get();
  FImpl->ObjectName = o;
  FImpl->Flags = flags;
  FImpl->Connection = session.FImpl->Connection.Value;
  FImpl->Request.Value = HttpOpenRequestW(session.FImpl->Connection.Value, v.c_str(), o.c_str(), nullptr, nullptr,
                                          nullptr, flags, 0);
  if (!FImpl->Request.Value) return false;
  SetTimeouts(FImpl->Request.Value);  // Wine's client takes them from the request
  return true;
}

bool TRequest::IsOpen() const { return FImpl->Request.Value != nullptr; }

bool TRequest::AddHeader(const std::string& line) {
  std::wstring w = Win32::Wide(line);
  return HttpAddRequestHeadersW(FImpl->Request.Value, w.c_str(), static_cast<DWORD>(w.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
}

// The body length goes to HttpSendRequestW as a DWORD, so anything above 4 GiB is refused up
// front.
bool TRequest::Send(const void* body, uint64_t size, bool hasBody) {
  if (hasBody && size > 0xFFFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);
  // The first hop must take the connection within the connect timeout (once per session).
  if (FImpl->Session && !FImpl->Session->Reached && !FImpl->Session->FirstHop.empty()) {
    TTimeouts t = gTimeouts.Get().value_or(TTimeouts{});
    if (DWORD error = ConnectWithin(FImpl->Session->FirstHop, FImpl->Session->FirstHopPort, t.ConnectMs))
      return Fail(error);
    FImpl->Session->Reached = true;
  }
  // Before a secure connection carries credentials or data, its certificate's revocation is
  // checked on a probe without them (the connection is then kept for the request).
  if (FImpl->Session && FImpl->Session->Secure && !FImpl->Session->RevocationChecked) {
    THandle probe;
    probe.Value = HttpOpenRequestW(FImpl->Connection, L"HEAD", FImpl->ObjectName.c_str(), nullptr, nullptr, nullptr,
                                   FImpl->Flags | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_COOKIES, 0);
    if (!probe.Value) return false;
    // A probe that fails to send has its error sent through UntrustedAuthorityAsSuch; a probe that
    // sends then has its chain checked for revocation.
    DWORD error = HttpSendRequestW(probe.Value, nullptr, 0, nullptr, 0) ? CheckRevocation(probe.Value)
                                                                         : UntrustedAuthorityAsSuch(probe.Value, GetLastError());
    probe.Reset();  // closing a handle sets the last error
    if (error) return Fail(error);
    FImpl->Session->RevocationChecked = true;
    CheckedServers().Add(FImpl->Session->Server);
  }
  // Only after both checks does the real request go out; its failure code also gets the
  // untrusted-authority mapping.
  if (!HttpSendRequestW(FImpl->Request.Value, nullptr, 0, hasBody ? const_cast<void*>(body) : nullptr,
                        hasBody ? static_cast<DWORD>(size) : 0))
    return Fail(UntrustedAuthorityAsSuch(FImpl->Request.Value, GetLastError()));
  // The counters are reset for each send, so that Read judges the new answer.
  FImpl->Received = 0;
  FImpl->Expected = -1;
  // A connection closed before any answer.
  uint32_t status = 0;
  if (!QueryStatusCode(status)) return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
  std::string length;
  // When no length header is present, Expected stays -1 and Read cannot detect a short body.
  if (QueryString(FImpl->Request.Value, HTTP_QUERY_CONTENT_LENGTH, length)) {
    // A length that is not a number is a broken answer, whatever the transport makes of it.
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    FImpl->Expected = std::strtoll(length.c_str(), nullptr, 10);
  }
  return true;
}

// Received counts every byte read, and Seek reports it as the current position.
bool TRequest::Read(void* buffer, uint32_t count, uint32_t& done) {
  DWORD n = 0;
  if (!InternetReadFile(FImpl->Request.Value, buffer, count, &n)) return false;
  done = n;
  FImpl->Received += n;
  // The end of a body shorter than the server said: the connection broke.
  if (n == 0 && count > 0 && FImpl->Expected >= 0 && FImpl->Received < FImpl->Expected)
    return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
  return true;
}

bool TRequest::Write(const void* buffer, uint32_t count, uint32_t& done) {
  DWORD n = 0;
  if (!InternetWriteFile(FImpl->Request.Value, buffer, count, &n)) return false;
  done = n;
  return true;
}

bool TRequest::Seek(int32_t distance, int origin, int64_t& position) {
  // Where the body is: the platform answers that only for cached answers.
  if (origin == 1 && distance == 0) {
    position = FImpl->Received;
    return true;
  }
  DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  DWORD result = InternetSetFilePointer(FImpl->Request.Value, distance, nullptr, method, 0);
  // The platform may leave no last error on this failure, so a fallback code keeps Fail from
  // reporting success.
  if (result == INVALID_SET_FILE_POINTER) return Fail(GetLastError() ? GetLastError() : ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  position = result;
  return true;
}

bool TRequest::QueryStatusCode(uint32_t& code) {
  wchar_t buffer[256] = {};
  // One character less than the buffer, so the zeroed last character keeps the text terminated for
  // wcstoul.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (!HttpQueryInfoW(FImpl->Request.Value, HTTP_QUERY_STATUS_CODE, buffer, &size, nullptr)) return false;
  code = static_cast<uint32_t>(wcstoul(buffer, nullptr, 10));
  return true;
}

bool TRequest::QueryStatusText(std::string& text) {
  wchar_t buffer[256] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (!HttpQueryInfoW(FImpl->Request.Value, HTTP_QUERY_STATUS_TEXT, buffer, &size, nullptr)) return false;
  text = Win32::Narrow(std::wstring_view(buffer, size / sizeof(wchar_t)));
  return true;
}

bool TRequest::QueryRawHeaders(bool forRequest, std::string& block) {
  DWORD info = HTTP_QUERY_RAW_HEADERS_CRLF | (forRequest ? HTTP_QUERY_FLAG_REQUEST_HEADERS : 0);
  if (!QueryString(FImpl->Request.Value, info, block)) return false;
  // The block is cut at its first NUL, so that no terminator characters stay in the text.
  if (size_t nul = block.find('\0'); nul != std::string::npos) block.resize(nul);
  return true;
}

uint32_t TRequest::PromptForCredentials() {
  // The test prompt is used only when it is set and holds a callable; otherwise the platform's
  // dialog runs below.
  if (auto prompt = gCredentialsPrompt.Get(); prompt && *prompt) {
    uint32_t status = 0;
    // Only 401 and 407 answers get a prompt; any other status, or a missing one, returns 0.
    if (!QueryStatusCode(status) || (status != 401 && status != 407)) return 0;
    std::optional<TCredentials> answer = (*prompt)(status);
    // ERROR_CANCELLED has the same value as errUserCancelled.
    if (!answer) return ERROR_CANCELLED;
    // What the dialog does with what the user typed: the connection keeps it for the next request.
    std::wstring l = Win32::Wide(answer->Login), p = Win32::Wide(answer->Password);
    // A 407 answer sets the proxy credentials, and any other prompted status (401) sets the
    // server's.
    DWORD user = status == 407 ? INTERNET_OPTION_PROXY_USERNAME : INTERNET_OPTION_USERNAME;
    DWORD pass = status == 407 ? INTERNET_OPTION_PROXY_PASSWORD : INTERNET_OPTION_PASSWORD;
    InternetSetOptionW(FImpl->Connection, user, l.data(), static_cast<DWORD>(l.size()));
    InternetSetOptionW(FImpl->Connection, pass, p.data(), static_cast<DWORD>(p.size()));
    return ERROR_INTERNET_FORCE_RETRY;
  }
  // The dialog's own return value is passed through as the result.
  return InternetErrorDlg(GetDesktopWindow(), FImpl->Request.Value, 0,
                          FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS, nullptr);
}

void TRequest::Close() { FImpl->Request.Reset(); }

std::optional<std::string> ErrorMessage(uint32_t code) {
  wchar_t* buffer = nullptr;
  // The text comes from the wininet module's message table, allocated by FormatMessageW and freed
  // with LocalFree.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"wininet.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || !buffer) return KnownErrorMessage(code);  // Wine's table lacks some codes
  std::wstring text(buffer, n);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return Win32::Narrow(text);
}

std::string LastResponseInfo() {
  DWORD error = 0, size = 0;
  // The first call, with no buffer, only learns the length in characters; one more character is
  // allowed for the terminator.
  InternetGetLastResponseInfoW(&error, nullptr, &size);
  std::wstring text(size + 1, L'\0');
  size = static_cast<DWORD>(text.size());
  // Any failure gives an empty string rather than an error.
  if (!InternetGetLastResponseInfoW(&error, text.data(), &size)) return {};
  text.resize(size);
  return Win32::Narrow(text);
}

}  // namespace Platform::Http
