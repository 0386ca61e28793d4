/*
 * Creates a GUID with CoCreateGuid and copies its fields into TGUID; the HRESULT is returned
 * unchanged, and guid is left untouched when it fails.
 */
#include "Platform.Guid.h"

#include "Platform.Windows.h"

#include <objbase.h>

#include <cstring>

namespace Platform::Guid {

int32_t Create(TGUID& guid) {
  GUID g;
  HRESULT hr = CoCreateGuid(&g);
  if (SUCCEEDED(hr)) {
    guid.D1 = g.Data1;
    guid.D2 = g.Data2;
    guid.D3 = g.Data3;
    std::memcpy(guid.D4, g.Data4, sizeof guid.D4);
  }
  return hr;
}

}  // namespace Platform::Guid
