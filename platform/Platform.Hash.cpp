/*
 * Formats digests as hexadecimal and hashes a whole file by feeding its contents through TSha256.
 */
#include "Platform.Hash.h"

#include <vector>

#include "Platform.Files.h"

namespace Platform::Hash {

std::string ToHex(const TSha256Digest& digest) {
  // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so 32 bytes give 64
  // characters.
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::optional<TSha256Digest> FileSha256(const std::string& path) {
  // Denying writes keeps others from changing the file while it is hashed, on the backend that
  // enforces sharing.
  Files::TFile file = Files::TFile::Open(path, Files::fmOpenRead | Files::fmShareDenyWrite);
  if (!file.IsOpen()) return std::nullopt;
  TSha256 hash;
  // A 1 MiB buffer is refilled until Read returns 0. A read error gives none rather than the
  // digest of a partial file.
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    int64_t n = file.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    hash.Update(buffer.data(), static_cast<std::size_t>(n));
  }
  return hash.Final();
}

}  // namespace Platform::Hash
