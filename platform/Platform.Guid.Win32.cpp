#include "Platform.Guid.h"

#include "Platform.Windows.h"

#include <objbase.h>

#include <cstring>

namespace Platform::Guid {

int32_t Create(TGUID& guid) {
  GUID g;
  HRESULT hr = CoCreateGuid(&g);
  if (SUCCEEDED(hr)) std::memcpy(&guid, &g, sizeof g);
  return hr;
}

}  // namespace Platform::Guid
