#include "Platform.Guid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform::Guid {

// A random (version 4) GUID from the kernel's generator.
int32_t Create(TGUID& guid) {
  unsigned char b[16];
  FILE* f = std::fopen("/dev/urandom", "rb");
  if (!f) return errno ? errno : EIO;
  std::size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  if (n != sizeof b) return EIO;
  b[7] = static_cast<unsigned char>((b[7] & 0x0F) | 0x40);  // D3's high nibble: version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
  std::memcpy(&guid, b, sizeof b);
  return 0;
}

}  // namespace Platform::Guid
