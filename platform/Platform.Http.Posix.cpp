/*
 * Implements HTTP sessions and requests over libcurl, with OpenSSL certificate checks. TSession
 * only stores settings: Open, then Connect, then optional proxy credentials. TRequest::Open builds
 * the URL and the curl handles, AddHeader collects header lines, and Send configures the easy
 * handle and drives it through a multi handle with Pump until headers or body arrive. Read then
 * hands out the buffered body, pumping again as needed. The callbacks write into the request's
 * TImpl, TLS verification adds CRL checks with CRLs fetched over plain http and cached, and curl
 * and OpenSSL failures are mapped to the platform's error codes.
 */
#include "Platform.Http.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Platform.Errors.h"
#include "rtl/Rtl.Format.h"

namespace Platform::Http {

// Overrides for tests. When gTimeouts is unset, Timeouts falls back to the TTimeouts defaults.
TOverride<TTimeouts> gTimeouts;
TOverride<TCredentialsPrompt> gCredentialsPrompt;

namespace {

using TClock = std::chrono::steady_clock;

// Sets the last error and returns false, so call sites can write "return Fail(code)".
bool Fail(uint32_t code) {
  Errors::SetLastErrorCode(code);
  return false;
}

TTimeouts Timeouts() { return gTimeouts.Get().value_or(TTimeouts{}); }

void GlobalInit() {
  static std::once_flag once;
  // curl_global_init runs once per process, before any handle is made, even when the first calls
  // to Open race.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return Rtl::AnsiSameText(a, b); }
using Rtl::Trim;

// Bytes a URL cannot carry as they are (blanks, controls, non-ASCII) become %XX.
std::string EscapeObjectName(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // A leading slash is added when missing, so an empty name becomes "/".
  if (name.empty() || name[0] != '/') out += '/';
  for (unsigned char c : name) {
    // Escaped are bytes up to the space, DEL and above, and the listed punctuation: "a b" gives
    // "/a%20b". All other bytes, including '%', '?' and '#', pass unchanged, so an existing escape
    // or a query string stays as written.
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
        c == '|' || c == '}') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// --- revocation: the CRLs named by a certificate's distribution points, fetched over http ---

struct TCrlCache {
  std::mutex Lock;
  // Keyed by URL: the time of the fetch and the CRL's bytes.
  std::map<std::string, std::pair<TClock::time_point, std::vector<unsigned char>>> Entries;
};
TCrlCache& CrlCache() {
  static TCrlCache cache;
  return cache;
}

size_t AppendLimited(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::vector<unsigned char>*>(user);
  // Returning less than size*n makes curl abort the transfer, so a CRL body is capped at 16 MiB in
  // total.
  if (out->size() + size * n > (16u << 20)) return 0;
  out->insert(out->end(), data, data + size * n);
  return size * n;
}

bool FetchCrl(const std::string& url, std::vector<unsigned char>& der) {
  {
    std::lock_guard guard(CrlCache().Lock);
    auto it = CrlCache().Entries.find(url);
    // A cached CRL is used only within ten minutes of its fetch; an older entry is fetched again
    // and overwritten.
    if (it != CrlCache().Entries.end() && TClock::now() - it->second.first < std::chrono::minutes(10)) {
      der = it->second.second;
      return true;
    }
  }
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  TTimeouts t = Timeouts();
  std::vector<unsigned char> body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Only plain http is allowed for CRL fetches.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.ConnectMs));
  // The whole fetch may take the connect time plus the receive time: 5000 and 30000 ms allow 35000
  // ms.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.ConnectMs + t.ReceiveMs));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendLimited);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  // Only a 200 answer is used and cached; a failure is not remembered, so the next check tries
  // again.
  if (rc != CURLE_OK || status != 200) return false;
  der = body;
  std::lock_guard guard(CrlCache().Lock);
  // der already holds a copy, so the body can be moved into the cache.
  CrlCache().Entries[url] = {TClock::now(), std::move(body)};
  return true;
}

std::vector<std::string> CrlUrls(X509* cert) {
  std::vector<std::string> urls;
  // Null when the certificate has no distribution-points extension.
  auto* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
  if (!points) return urls;
  for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
    DIST_POINT* point = sk_DIST_POINT_value(points, i);
    // Type 0 is a full name; points with only a relative name, or with no name, are skipped.
    if (!point->distpoint || point->distpoint->type != 0) continue;
    GENERAL_NAMES* names = point->distpoint->name.fullname;
    for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
      GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
      if (name->type != GEN_URI) continue;
      const auto* uri = name->d.uniformResourceIdentifier;
      // The ASN.1 string need not end in a NUL, so it is copied with its explicit length.
      urls.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)), ASN1_STRING_length(uri));
    }
  }
  CRL_DIST_POINTS_free(points);
  return urls;
}

// OpenSSL asks for the CRLs of the certificate being checked: those its distribution points name.
STACK_OF(X509_CRL) * LookupCrls(const X509_STORE_CTX* ctx, const X509_NAME*) {
  // An empty stack, not null, is returned when nothing is found.
  STACK_OF(X509_CRL)* crls = sk_X509_CRL_new_null();
  X509* cert = X509_STORE_CTX_get_current_cert(ctx);
  if (!cert) return crls;
  for (const std::string& url : CrlUrls(cert)) {
    // Only http URLs are fetched; any other scheme is skipped.
    if (url.rfind("http://", 0) != 0) continue;
    std::vector<unsigned char> der;
    if (!FetchCrl(url, der)) continue;
    const unsigned char* p = der.data();
    // DER is tried first and PEM second; a CRL that parses as neither is left out.
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    if (!crl) {
      BIO* bio = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
      crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
    }
    if (crl) sk_X509_CRL_push(crls, crl);
  }
  return crls;
}

// Where the verify callback finds its request: curl makes a context per connection.
int ContextIndex() {
  // The index is allocated once and shared by every context, each of which stores its own request
  // under it.
  static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

// Settings only: nothing is connected until a request is sent.
struct TSession::TImpl {
  bool Opened = false;
  bool Connected = false;
  TAccess Access = TAccess::Preconfigured;
  std::string ProxyName;
  std::string ProxyLogin;
  std::string ProxyPassword;
  std::string Host;
  uint16_t Port = 0;
  std::string Login;
  std::string Password;
  bool Secure = false;
};

TSession::TSession() : FImpl(std::make_unique<TImpl>()) {}
TSession::~TSession() = default;

bool TSession::Open(TAccess access, const std::string& proxyName) {
  GlobalInit();
  // A named proxy needs a name; the session stays unopened.
  if (access == TAccess::NamedProxy && proxyName.empty()) return Fail(errInvalidUrl);
  FImpl->Opened = true;
  FImpl->Access = access;
  FImpl->ProxyName = proxyName;
  return true;
}

bool TSession::Connect(const std::string& host, uint16_t port, const std::string& login, const std::string& password,
                       bool secure) {
  // Connect requires Open first.
  if (!FImpl->Opened) return Fail(errIncorrectHandleState);
  if (host.empty()) return Fail(errInvalidUrl);
  FImpl->Host = host;
  FImpl->Port = port;
  FImpl->Login = login;
  FImpl->Password = password;
  FImpl->Secure = secure;
  FImpl->Connected = true;
  return true;
}

bool TSession::SetProxyCredentials(const std::string& login, const std::string& password) {
  // Proxy credentials require Connect first.
  if (!FImpl->Connected) return Fail(errIncorrectHandleState);
  FImpl->ProxyLogin = login;
  FImpl->ProxyPassword = password;
  return true;
}

bool TSession::IsOpen() const { return FImpl->Opened; }
bool TSession::IsConnected() const { return FImpl->Connected; }
// Resetting drops every setting, credentials included, so Open and Connect are needed again.
void TSession::Close() { *FImpl = TImpl{}; }

struct TRequest::TImpl {
  // Not owned: the TSession's state is used again in Send and PromptForCredentials.
  TSession::TImpl* Session = nullptr;
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  curl_slist* HeaderList = nullptr;
  std::string Verb;
  std::string Url;
  // The name is used for case-insensitive replacement; the whole line is what goes out.
  std::vector<std::pair<std::string, std::string>> Headers;  // name, whole line
  std::string Body;
  bool Sent = false;
  bool Done = false;
  CURLcode Result = CURLE_OK;
  uint32_t OwnError = 0;  // a failure found by us rather than by curl
  int VerifyError = X509_V_OK;
  // the answer
  std::string StatusLine;
  // ResponseBlock is the last complete header block, PendingBlock the one being collected, and
  // RequestBlock the headers as last sent.
  std::string ResponseBlock;
  std::string PendingBlock;
  std::string RequestBlock;
  // the body, taken in pieces: curl is paused while a piece waits to be read
  std::string Buffer;
  // Index of the first unread byte. Bytes before it are dropped only when OnBody appends more.
  size_t BufferPos = 0;
  bool Paused = false;
  // The total count of body bytes handed out by Read.
  int64_t Position = 0;
  TClock::time_point LastActivity;
  // The last upload count seen by OnProgress.
  curl_off_t Uploaded = 0;

  ~TImpl() { Release(); }
  void Release() {
    // The easy handle is taken out of the multi handle before either is cleaned up; the pointers
    // are then nulled so that a second Release does nothing.
    if (Multi && Easy) curl_multi_remove_handle(Multi, Easy);
    if (Easy) curl_easy_cleanup(Easy);
    if (Multi) curl_multi_cleanup(Multi);
    if (HeaderList) curl_slist_free_all(HeaderList);
    Easy = nullptr;
    Multi = nullptr;
    HeaderList = nullptr;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<TImpl*>(user);
    self->LastActivity = TClock::now();
    std::string_view line(data, size * n);
    // A status line starts a new block, so an interim answer, or an answer to an authentication
    // round, is replaced by the one that follows it.
    if (line.rfind("HTTP/", 0) == 0) {
      self->PendingBlock.clear();
      self->StatusLine = Trim(line);
    }
    self->PendingBlock.append(line);
    // A blank line ends the block, which is then published for QueryStatusCode and
    // QueryRawHeaders.
    if (line == "\r\n" || line == "\n") {
      self->ResponseBlock = self->PendingBlock;
      // A length that is not a number is a broken answer, whatever the transport makes of it.
      size_t pos = 0;
      // Every line after the first is checked, since the search starts after each newline.
      while ((pos = self->ResponseBlock.find('\n', pos)) != std::string::npos) {
        ++pos;
        std::string_view rest = std::string_view(self->ResponseBlock).substr(pos);
        if (rest.size() >= 15 && EqualsIgnoreCase(rest.substr(0, 15), "Content-Length:")) {
          // The value runs to the end of its line, and Trim drops the CR and blanks:
          // "Content-Length: 12\r\n" gives "12", while "Content-Length: 1x" fails.
          std::string value = Trim(rest.substr(15, rest.find('\n') - 15));
          if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            self->OwnError = errInvalidServerResponse;
            // Returning 0 makes curl abort the transfer; ErrorOf then reports OwnError before
            // curl's code.
            return 0;
          }
        }
      }
    }
    return size * n;
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<TImpl*>(user);
    self->LastActivity = TClock::now();
    // At most about 256 KiB is left unread. When that is reached, curl is paused and delivers this
    // same chunk again after it is resumed.
    if (self->Buffer.size() - self->BufferPos >= (256u << 10)) {
      self->Paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (self->BufferPos > 0) {
      // The buffer is compacted only when more bytes are appended.
      self->Buffer.erase(0, self->BufferPos);
      self->BufferPos = 0;
    }
    self->Buffer.append(data, size * n);
    return size * n;
  }

  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* self = static_cast<TImpl*>(user);
    // Each header block sent overwrites the last, so after an authentication round only the final
    // request's headers remain.
    if (type == CURLINFO_HEADER_OUT) self->RequestBlock.assign(data, size);
    return 0;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* self = static_cast<TImpl*>(user);
    // a body going out is activity too
    if (uploaded != self->Uploaded) {
      self->Uploaded = uploaded;
      self->LastActivity = TClock::now();
    }
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which ErrorOf maps to
    // a timeout: no header, body or upload progress for ReceiveMs.
    return TClock::now() - self->LastActivity > std::chrono::milliseconds(Timeouts().ReceiveMs) ? 1 : 0;
  }

  static int OnVerify(int ok, X509_STORE_CTX* ctx) {
    // The request is found through the SSL_CTX data that OnSslContext stored; self stays null when
    // the SSL object cannot be found.
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<TImpl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex())) : nullptr;
    int error = X509_STORE_CTX_get_error(ctx);
    // A certificate that names no distribution point has nothing to check against.
    if (!ok && error == X509_V_ERR_UNABLE_TO_GET_CRL &&
        CrlUrls(X509_STORE_CTX_get_current_cert(ctx)).empty()) {
      // The error is cleared and the certificate accepted, so the rest of the chain is still
      // checked.
      X509_STORE_CTX_set_error(ctx, X509_V_OK);
      return 1;
    }
    // Only the first failure is kept for ErrorOf; later certificates may report other errors.
    if (!ok && self && self->VerifyError == X509_V_OK) self->VerifyError = error;
    return ok;
  }

  static CURLcode OnSslContext(CURL* easy, void* sslctx, void* user) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    // This flag checks the CRL of the leaf certificate only, not of the whole chain.
    X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
    X509_STORE_set_lookup_crls(store, LookupCrls);
    X509_STORE_set_verify_cb(store, OnVerify);
    // user is the request passed through CURLOPT_SSL_CTX_DATA in Send.
    SSL_CTX_set_ex_data(ctx, ContextIndex(), user);
    (void)easy;
    return CURLE_OK;
  }

  uint32_t ErrorOf(CURLcode rc) const {
    // A failure found in the callbacks takes precedence over curl's code.
    if (OwnError) return OwnError;
    switch (rc) {
      case CURLE_OPERATION_TIMEDOUT:
      case CURLE_ABORTED_BY_CALLBACK:
        return errTimeout;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        return errNameNotResolved;
      case CURLE_COULDNT_CONNECT:
        return errCannotConnect;
      case CURLE_URL_MALFORMAT:
        return errInvalidUrl;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
        return errConnectionAborted;
      case CURLE_GOT_NOTHING:
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_BAD_CONTENT_ENCODING:
        return errInvalidServerResponse;
      case CURLE_TOO_MANY_REDIRECTS:
        return errRedirectFailed;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
        switch (VerifyError) {
          case X509_V_ERR_CERT_REVOKED:
            return errCertRevoked;
          case X509_V_ERR_UNABLE_TO_GET_CRL:
          case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
          case X509_V_ERR_CRL_HAS_EXPIRED:
          case X509_V_ERR_CRL_NOT_YET_VALID:
          case X509_V_ERR_CRL_SIGNATURE_FAILURE:
            return errRevocationFailure;
          case X509_V_ERR_CERT_HAS_EXPIRED:
          case X509_V_ERR_CERT_NOT_YET_VALID:
            return errCertDateInvalid;
          case X509_V_OK:
            // curl's own host-name check, or a handshake that failed for another reason
            return rc == CURLE_PEER_FAILED_VERIFICATION ? errCertCommonNameInvalid : errSecurityChannelError;
          default:
            return errInvalidCertificateAuthority;
        }
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
        return errSecurityChannelError;
      default:
        return errInternalError;
    }
  }

  // Lets curl work until the body has something to read or the transfer is over.
  bool Pump() {
    // Runs until the transfer is over or at least one unread byte is buffered.
    while (!Done && BufferPos >= Buffer.size()) {
      if (Paused) {
        Paused = false;
        // Resuming may deliver the held chunk at once, inside curl_easy_pause, so the buffer is
        // checked straight after.
        curl_easy_pause(Easy, CURLPAUSE_CONT);
        if (BufferPos < Buffer.size()) break;
      }
      int running = 0;
      CURLMcode mc = curl_multi_perform(Multi, &running);
      if (mc != CURLM_OK) return Fail(errInternalError);
      CURLMsg* msg;
      int left;
      // Messages are drained; with a single easy handle, the DONE message is this request's.
      while ((msg = curl_multi_info_read(Multi, &left)))
        if (msg->msg == CURLMSG_DONE) {
          Done = true;
          Result = msg->data.result;
        }
      if (Done || BufferPos < Buffer.size() || Paused) break;
      // The idle clock runs from LastActivity, which the callbacks move on.
      if (TClock::now() - LastActivity > std::chrono::milliseconds(Timeouts().ReceiveMs)) {
        OwnError = errTimeout;
        Done = true;
        Result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      // Waits up to 100 ms for socket activity, so the idle check runs about ten times a second.
      curl_multi_poll(Multi, nullptr, 0, 100, nullptr);
    }
    // True even when the transfer failed; callers look at Done, Result and OwnError.
    return true;
  }
};

TRequest::TRequest() : FImpl(std::make_unique<TImpl>()) {}
TRequest::~TRequest() = default;

bool TRequest::Open(TSession& session, const std::string& verb, const std::string& objectName, bool reload) {
  (void)reload;  // nothing is cached on this backend
  if (!session.FImpl->Connected) return Fail(errIncorrectHandleState);
  auto& s = *session.FImpl;
  // The old handles are released first: assigning a fresh TImpl would otherwise overwrite them
  // without cleanup.
  FImpl->Release();
  *FImpl = TImpl{};
  FImpl->Session = &s;
  FImpl->Verb = verb.empty() ? "GET" : verb;
  // A host containing ':' is an IPv6 literal and is bracketed: "::1" gives "[::1]".
  std::string host = s.Host.find(':') != std::string::npos ? "[" + s.Host + "]" : s.Host;
  FImpl->Url = std::string(s.Secure ? "https" : "http") + "://" + host + ":" + std::to_string(s.Port) +
               EscapeObjectName(objectName);
  FImpl->Easy = curl_easy_init();
  FImpl->Multi = curl_multi_init();
  if (!FImpl->Easy || !FImpl->Multi) return Fail(errInternalError);
  return true;
}

bool TRequest::IsOpen() const { return FImpl->Easy != nullptr; }

bool TRequest::AddHeader(const std::string& line) {
  if (!FImpl->Easy || FImpl->Sent) return Fail(errIncorrectHandleState);
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find('\n', start);
    // Lines are split on '\n' and trimmed, so lines ending in CR LF work too.
    std::string one = Trim(std::string_view(line).substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? line.size() : end + 1;
    if (one.empty()) continue;
    size_t colon = one.find(':');
    // A line without a name fails the whole call; the lines before it stay added.
    if (colon == std::string::npos || colon == 0) return Fail(87);  // ERROR_INVALID_PARAMETER
    std::string name = Trim(std::string_view(one).substr(0, colon));
    auto it = std::find_if(FImpl->Headers.begin(), FImpl->Headers.end(),
                           [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
    // A repeated name replaces the earlier line, whatever its case: "accept: x" replaces "Accept:
    // y".
    if (it != FImpl->Headers.end())
      it->second = one;
    else
      FImpl->Headers.emplace_back(name, one);
  }
  return true;
}

bool TRequest::Send(const void* body, uint64_t size, bool hasBody) {
  auto& r = *FImpl;
  if (!r.Easy || r.Sent) return Fail(errIncorrectHandleState);
  auto& s = *r.Session;
  TTimeouts t = Timeouts();
  CURL* e = r.Easy;
  curl_easy_setopt(e, CURLOPT_URL, r.Url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.ConnectMs));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, TImpl::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, TImpl::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, TImpl::OnDebug);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &r);
  // curl sends verbose output to the debug callback when one is set.
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);  // only for the debug callback: the headers as sent
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, TImpl::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r);
  // The transfer-info callback is called only when progress is enabled.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  // Redirects are the caller's to follow.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // HEAD asks for no body, GET is curl's default, and any other verb is sent as it stands.
  if (r.Verb == "HEAD")
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  else if (r.Verb != "GET")
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.Verb.c_str());
  if (hasBody) {
    // The body is copied into the request because curl keeps only the pointer given to
    // CURLOPT_POSTFIELDS, which must stay valid until the transfer ends.
    r.Body.assign(static_cast<const char*>(body), static_cast<size_t>(size));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.Body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
  }
  switch (s.Access) {
    case TAccess::Direct:
      // An empty proxy string turns off any proxy, including one named in the environment.
      curl_easy_setopt(e, CURLOPT_PROXY, "");
      break;
    case TAccess::NamedProxy:
      // curl keeps its own copy of string options, so a temporary string is enough.
      curl_easy_setopt(e, CURLOPT_PROXY, ("http://" + s.ProxyName).c_str());
      curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      break;
    case TAccess::Preconfigured:
      break;  // the environment's proxy settings, as curl reads them
  }
  if (!s.ProxyLogin.empty()) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, s.ProxyLogin.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, s.ProxyPassword.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  if (!s.Login.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, s.Login.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, s.Password.c_str());
    // Two methods: the credentials go out only after the server asks for them.
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  if (s.Secure) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, TImpl::OnSslContext);
    // No TLS session is resumed from an earlier connection.
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  }
  // curl's own defaults that the platform's client does not send.
  auto has = [&](std::string_view name) {
    return std::any_of(r.Headers.begin(), r.Headers.end(), [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
  };
  for (const auto& h : r.Headers) r.HeaderList = curl_slist_append(r.HeaderList, h.second.c_str());
  // A header with an empty value removes curl's default for it: the Accept line, "Expect:
  // 100-continue", and the form Content-Type curl adds to a body.
  if (!has("Accept")) r.HeaderList = curl_slist_append(r.HeaderList, "Accept:");
  if (!has("Expect")) r.HeaderList = curl_slist_append(r.HeaderList, "Expect:");
  if (hasBody && !has("Content-Type")) r.HeaderList = curl_slist_append(r.HeaderList, "Content-Type:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.HeaderList);
  // This pointer becomes the user argument of OnSslContext.
  if (s.Secure) curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &r);

  r.Sent = true;
  r.LastActivity = TClock::now();
  // Nothing is transferred until Pump calls curl_multi_perform.
  curl_multi_add_handle(r.Multi, e);
  if (!r.Pump()) return false;
  // Send fails only when the transfer ended before any header block arrived, or a callback found a
  // fault. A failure after the headers is reported by Read.
  if (r.Done && r.Result != CURLE_OK && r.ResponseBlock.empty()) return Fail(r.ErrorOf(r.Result));
  if (r.OwnError) return Fail(r.OwnError);
  return true;
}

bool TRequest::Read(void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  auto& r = *FImpl;
  if (!r.Easy || !r.Sent) return Fail(errIncorrectHandleState);
  // A zero count returns at once, without pumping.
  if (count == 0) return true;
  if (!r.Pump()) return false;
  if (r.BufferPos >= r.Buffer.size()) {
    // With nothing left, a successful transfer gives done == 0 as the end of the body, and a
    // failed one gives its error.
    if (r.Result != CURLE_OK || r.OwnError) return Fail(r.ErrorOf(r.Result));
    return true;
  }
  // Gives what is buffered, up to count: fewer bytes than asked does not mean the end.
  size_t n = std::min<size_t>(count, r.Buffer.size() - r.BufferPos);
  std::memcpy(buffer, r.Buffer.data() + r.BufferPos, n);
  r.BufferPos += n;
  r.Position += static_cast<int64_t>(n);
  done = static_cast<uint32_t>(n);
  return true;
}

// Writing is not supported on this backend; it always fails.
bool TRequest::Write(const void*, uint32_t, uint32_t& done) {
  done = 0;
  return Fail(errIncorrectHandleState);
}

bool TRequest::Seek(int32_t distance, int origin, int64_t& position) {
  if (!FImpl->Easy) return Fail(errIncorrectHandleState);
  // The answer is read as it comes: only the position can be asked for.
  if (origin != 1 || distance != 0) return Fail(errIncorrectHandleState);
  position = FImpl->Position;
  return true;
}

bool TRequest::QueryStatusCode(uint32_t& code) {
  if (!FImpl->Easy || FImpl->ResponseBlock.empty()) return Fail(errHeaderNotFound);
  long status = 0;
  // curl reports the code of the last answer received.
  curl_easy_getinfo(FImpl->Easy, CURLINFO_RESPONSE_CODE, &status);
  code = static_cast<uint32_t>(status);
  return true;
}

bool TRequest::QueryStatusText(std::string& text) {
  if (!FImpl->Easy || FImpl->StatusLine.empty()) return Fail(errHeaderNotFound);
  // "HTTP/1.1 404 Not Found": the words after the code
  const std::string& line = FImpl->StatusLine;
  size_t first = line.find(' ');
  // "HTTP/1.1 404 Not Found" gives "Not Found", while a line with no text after the code, such as
  // "HTTP/1.1 200", gives an empty string.
  size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
  text = second == std::string::npos ? std::string() : Trim(std::string_view(line).substr(second + 1));
  return true;
}

bool TRequest::QueryRawHeaders(bool forRequest, std::string& block) {
  if (!FImpl->Easy) return Fail(errIncorrectHandleState);
  const std::string& source = forRequest ? FImpl->RequestBlock : FImpl->ResponseBlock;
  if (source.empty()) return Fail(errHeaderNotFound);
  block = source;
  return true;
}

uint32_t TRequest::PromptForCredentials() {
  auto& r = *FImpl;
  uint32_t status = 0;
  // 0 means no retry: the answer was not 401 or 407, or no prompt is set.
  if (!r.Easy || !QueryStatusCode(status) || (status != 401 && status != 407)) return 0;
  auto prompt = gCredentialsPrompt.Get();
  if (!prompt || !*prompt) return 0;  // no dialog on this platform: the answer stands
  std::optional<TCredentials> answer = (*prompt)(status);
  if (!answer) return errUserCancelled;
  // A 407 answer updates the proxy credentials and a 401 answer the server's. The session is
  // changed, so a request sent again picks them up, which errForceRetry asks the caller to do.
  if (status == 407) {
    r.Session->ProxyLogin = answer->Login;
    r.Session->ProxyPassword = answer->Password;
  } else {
    r.Session->Login = answer->Login;
    r.Session->Password = answer->Password;
  }
  return errForceRetry;
}

// The handles are released and everything reset; the request can then be opened again.
void TRequest::Close() {
  FImpl->Release();
  *FImpl = TImpl{};
}

std::optional<std::string> ErrorMessage(uint32_t code) { return KnownErrorMessage(code); }

// This backend keeps no extra information, so the text is always empty.
std::string LastResponseInfo() { return {}; }

}  // namespace Platform::Http
