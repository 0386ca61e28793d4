/*
 * Computes SHA-256 through OpenSSL's EVP digest interface. TImpl allocates the context and frees
 * it, and the constructor initialises it for SHA-256.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "Platform.Hash.h"

namespace Platform::Hash {

struct TSha256::TImpl {
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  ~TImpl() { EVP_MD_CTX_free(Context); }
};

TSha256::TSha256() : FImpl(std::make_unique<TImpl>()) {
  // A failed allocation or a failed initialisation throws, so every constructed TSha256 has a
  // ready context.
  if (!FImpl->Context || EVP_DigestInit_ex(FImpl->Context, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, std::size_t size) {
  // Zero-length updates are skipped, so data may be null when size is 0.
  if (size) EVP_DigestUpdate(FImpl->Context, data, size);
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  unsigned int length = 0;
  // The length is not needed: a SHA-256 digest always fills the 32 bytes.
  EVP_DigestFinal_ex(FImpl->Context, digest.data(), &length);
  return digest;
}

}  // namespace Platform::Hash
