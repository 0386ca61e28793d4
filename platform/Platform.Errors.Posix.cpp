#include "Platform.Errors.h"

#include <cerrno>
#include <cstring>

namespace Platform::Errors {

uint32_t LastErrorCode() { return static_cast<uint32_t>(errno); }
void SetLastErrorCode(uint32_t code) { errno = static_cast<int>(code); }

std::string SystemErrorMessage(uint32_t code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return text ? text : "";
}

}  // namespace Platform::Errors
