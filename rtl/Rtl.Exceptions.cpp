/*
 * Raises the runtime's standard errors. The OS error path fetches the system's message for a code
 * and builds the EOSError text, using a fixed text for code zero.
 */
#include "Rtl.Exceptions.h"

#include "Rtl.Format.h"
#include "../platform/Platform.Errors.h"

namespace Rtl {

void RaiseOSError(uint32_t code) {
  std::string text = Platform::Errors::SystemErrorMessage(code);
  if (code == 0) throw EOSError(code, "A call to an OS function failed");
  throw EOSError(code, Format("System Error.  Code: %d.\r\n%s", {static_cast<int64_t>(code), text}));
}

void RaiseLastOSError() { RaiseOSError(Platform::Errors::LastErrorCode()); }

void Assert(bool condition, const std::string& message) {
  if (!condition) throw EAssertionFailed(message);
}

void Abort() { throw EAbort("Operation aborted"); }

}  // namespace Rtl
