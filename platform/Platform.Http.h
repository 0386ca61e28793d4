#pragma once
// HTTP transport with the shape of the Windows internet API: a session with one server
// connection, requests on it, and error codes of that API on every backend. Calls report
// failure by returning false and leaving the code as the thread's last error.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform.Override.h"

namespace Platform::Http {

// Error codes of the Windows internet API that every backend reports.
enum : uint32_t {
  errTimeout = 12002,
  errInternalError = 12004,
  errInvalidUrl = 12005,
  errNameNotResolved = 12007,
  errIncorrectHandleState = 12019,
  errCannotConnect = 12029,
  errConnectionAborted = 12030,
  errConnectionReset = 12031,
  errForceRetry = 12032,
  errCertDateInvalid = 12037,
  errCertCommonNameInvalid = 12038,
  errInvalidCertificateAuthority = 12045,
  errHeaderNotFound = 12150,
  errInvalidServerResponse = 12152,
  errRedirectFailed = 12156,
  errSecurityChannelError = 12157,
  errCertRevoked = 12170,
  errRevocationFailure = 12057,
  errUserCancelled = 1223,
};

enum class TAccess { Preconfigured, Direct, NamedProxy };

// Waits of a request: for the connection, and for each piece of the answer.
struct TTimeouts {
  uint32_t ConnectMs = 30000;
  uint32_t ReceiveMs = 60000;
};
extern TOverride<TTimeouts> gTimeouts;

struct TCredentials {
  std::string Login;
  std::string Password;
};
// Answers the credentials prompt in place of the platform's dialog (tests): called with the
// status (401 or 407); no value means the user cancelled.
using TCredentialsPrompt = std::function<std::optional<TCredentials>(uint32_t status)>;
extern TOverride<TCredentialsPrompt> gCredentialsPrompt;

// The platform's text for one of its error codes; none for a code that is not its own.
std::optional<std::string> ErrorMessage(uint32_t code);
// The English texts of the codes above, for a platform whose own table lacks them.
std::optional<std::string> KnownErrorMessage(uint32_t code);
// The server's extended error text of the thread's last failed call (error 12003).
std::string LastResponseInfo();

class TRequest;

// A session and one server connection.
class TSession {
public:
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // proxyName is "host:port" for a named proxy.
  bool Open(TAccess access, const std::string& proxyName);
  // secure: TLS with the certificate and revocation checks.
  bool Connect(const std::string& host, uint16_t port, const std::string& login, const std::string& password,
               bool secure);
  bool SetProxyCredentials(const std::string& login, const std::string& password);
  bool IsOpen() const;
  bool IsConnected() const;
  void Close();

private:
  friend class TRequest;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// One request on a connected session; the session must outlive it.
class TRequest {
public:
  TRequest();
  ~TRequest();
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  // objectName: path and query; reload bypasses any local cache. Redirects are not followed.
  bool Open(TSession& session, const std::string& verb, const std::string& objectName, bool reload);
  bool IsOpen() const;
  // One header line ending in CR LF; an existing header of that name is replaced.
  bool AddHeader(const std::string& line);
  // Sends the request, with a body when one is given, and waits for the answer's head.
  bool Send(const void* body, uint64_t size, bool hasBody);
  // Reads the body: 0 bytes at its end. A body cut short by the server fails.
  bool Read(void* buffer, uint32_t count, uint32_t& done);
  bool Write(const void* buffer, uint32_t count, uint32_t& done);
  // Moves the read position; origin 0 start, 1 current, 2 end.
  bool Seek(int32_t distance, int origin, int64_t& position);
  bool QueryStatusCode(uint32_t& code);
  bool QueryStatusText(std::string& text);
  // The raw header block (lines ending in CR LF) of the answer, or of the request as sent.
  bool QueryRawHeaders(bool forRequest, std::string& block);
  // The platform's credentials dialog for a 401/407 answer, or the test's prompt:
  // errForceRetry when credentials were entered (a new request on the same session uses
  // them), 0 when there is nothing to ask, errUserCancelled when the user cancelled.
  uint32_t PromptForCredentials();
  void Close();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace Platform::Http
