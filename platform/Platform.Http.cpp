/*
 * Gives fixed English texts for the internet API's error codes: the header's named codes plus a
 * few numeric ones. ErrorMessage falls back to it when the platform's module has no text for a
 * code.
 */
#include "Platform.Http.h"

#include <map>

namespace Platform::Http {

// The table is built once, on first call, and is only read afterwards, so concurrent lookups share
// it without a lock.
std::optional<std::string> KnownErrorMessage(uint32_t code) {
  // The texts the platform's client gives for its codes.
  static const std::map<uint32_t, const char*> texts = {
      {12001, "No more Internet handles can be allocated"},
      {errTimeout, "The operation timed out"},
      {12003, "The server returned extended information"},
      {errInternalError, "An internal error occurred in the Microsoft Internet extensions"},
      {errInvalidUrl, "The URL is invalid"},
      {12006, "The URL does not use a recognized protocol"},
      {errNameNotResolved, "The server name or address could not be resolved"},
      {12013, "The FTP or HTTP server does not accept this user name"},
      {12014, "The password is not accepted"},
      {12017, "The operation was canceled"},
      {12018, "The type of handle supplied is incorrect for this operation"},
      {errIncorrectHandleState, "The handle is in the wrong state for the requested operation"},
      {errCannotConnect, "A connection with the server could not be established"},
      {errConnectionAborted, "The connection with the server was terminated abnormally"},
      {errConnectionReset, "The connection with the server was reset"},
      {errForceRetry, "The request must be sent again"},
      {errCertDateInvalid, "The SSL certificate date is invalid"},
      {errCertCommonNameInvalid, "The SSL certificate common name (host name field) is incorrect"},
      {errInvalidCertificateAuthority, "The certificate authority is invalid or incorrect"},
      {errRevocationFailure, "Revocation of the SSL certificate could not be checked"},
      {errHeaderNotFound, "The requested header was not found"},
      {errInvalidServerResponse, "The server response could not be parsed"},
      {errRedirectFailed, "The redirection failed"},
      {errSecurityChannelError, "An error occurred in the secure channel support"},
      {errCertRevoked, "The SSL certificate was revoked"},
  };
  // Lookup is by exact code; for example, errTimeout finds "The operation timed out".
  auto it = texts.find(code);
  // A code that is not in the table gives no value, so the caller knows there is no text rather
  // than getting an empty one.
  if (it == texts.end()) return std::nullopt;
  // The text is copied into a new string, so the caller owns the result.
  return std::string(it->second);
}

}  // namespace Platform::Http
