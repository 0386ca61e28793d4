#pragma once
// The calling thread's last system error and the system's text for an error code.
#include <cstdint>
#include <string>

namespace Platform::Errors {

uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);
std::string SystemErrorMessage(uint32_t code);

}  // namespace Platform::Errors
