#pragma once
// The exception base and the platform's standard errors.
#include <cstdint>
#include <exception>
#include <string>

#include "Rtl.Object.h"

namespace Rtl {

class Exception : public TObject, public std::exception {
public:
  explicit Exception(std::string message = {}) : FMessage(std::move(message)) {}
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// A failed operating-system call: the code and the system's text for it.
class EOSError : public Exception {
public:
  EOSError(uint32_t code, std::string message) : Exception(std::move(message)), ErrorCode(code) {}
  uint32_t ErrorCode;
};

class EConvertError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EListError : public Exception { using Exception::Exception; };
// Adding a key that a dictionary or a no-duplicates list already holds.
class EDuplicateKey : public EListError { using EListError::EListError; };
class EAssertionFailed : public Exception { using Exception::Exception; };
class EInvalidOperation : public Exception { using Exception::Exception; };
class EArgumentException : public Exception { using Exception::Exception; };
class EVariantError : public Exception { using Exception::Exception; };
// The silent abort: unwinds without an error box.
class EAbort : public Exception { using Exception::Exception; };

inline const char* const SReadError = "Stream read error";
inline const char* const SWriteError = "Stream write error";
inline const char* const SDuplicateString = "String list does not allow duplicates";
inline const char* const SListIndexError = "List index out of bounds (%d)";
inline const char* const SInvalidDate = "Invalid argument to date encode";
inline const char* const SInvalidTime = "Invalid argument to time encode";

// Raises EOSError for the given code, or for the calling thread's last error.
[[noreturn]] void RaiseOSError(uint32_t code);
[[noreturn]] void RaiseLastOSError();
// Raises EAssertionFailed when the condition is false (programming errors only).
void Assert(bool condition, const std::string& message = "Assertion failure");
[[noreturn]] void Abort();

}  // namespace Rtl
