#pragma once
// GUID creation.
#include <cstdint>

namespace Platform::Guid {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};

// A new GUID from the platform's generator; 0 on success, otherwise the error code.
int32_t Create(TGUID& guid);

}  // namespace Platform::Guid
