/*
 * Computes SHA-256 through CNG. The constructor opens the algorithm provider and creates a hash
 * object from it, and TImpl releases both.
 */
#include "Platform.Hash.h"

#include <stdexcept>

#include "Platform.Windows.h"

#include <bcrypt.h>

namespace Platform::Hash {

struct TSha256::TImpl {
  BCRYPT_ALG_HANDLE Algorithm = nullptr;
  BCRYPT_HASH_HANDLE Hash = nullptr;
  ~TImpl() {
    if (Hash) BCryptDestroyHash(Hash);
    // The hash object is destroyed before the provider it was created from. A handle that was
    // never obtained stays null and is skipped.
    if (Algorithm) BCryptCloseAlgorithmProvider(Algorithm, 0);
  }
};

TSha256::TSha256() : FImpl(std::make_unique<TImpl>()) {
  if (BCryptOpenAlgorithmProvider(&FImpl->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
      BCryptCreateHash(FImpl->Algorithm, &FImpl->Hash, nullptr, 0, nullptr, 0, 0) < 0)
    throw std::runtime_error("SHA-256 is not available");
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, std::size_t size) {
  // BCryptHashData takes a non-const PUCHAR, hence the cast.
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // Each call takes a ULONG count, so the data goes in pieces of at most 2^30 bytes: 3 GiB takes
    // three calls.
    ULONG piece = static_cast<ULONG>(size > 0x40000000 ? 0x40000000 : size);
    BCryptHashData(FImpl->Hash, bytes, piece, 0);
    bytes += piece;
    size -= piece;
  }
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  BCryptFinishHash(FImpl->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return digest;
}

}  // namespace Platform::Hash
