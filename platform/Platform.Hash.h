#pragma once
// SHA-256 with the platform's own implementation (CNG on Windows, OpenSSL's libcrypto
// elsewhere): the hashes that check copies and packages are never hand-written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform::Hash {

using TSha256Digest = std::array<uint8_t, 32>;

class TSha256 {
public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;
  void Update(const void* data, std::size_t size);
  // The digest of everything fed in; the object is spent afterwards.
  TSha256Digest Final();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Lower-case hexadecimal, as sha256sum writes it.
std::string ToHex(const TSha256Digest& digest);
// The digest of a file's bytes; none (with the last system error set) when it cannot be read.
std::optional<TSha256Digest> FileSha256(const std::string& path);

}  // namespace Platform::Hash
