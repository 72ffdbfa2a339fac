// SHA-256 over OpenSSL's EVP interface, the library the system's other TLS and digest users share.
#include <openssl/evp.h>

#include <cstdlib>

#include "orvl/platform/sha256.hpp"

namespace orvl::platform {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {
// Allocation failure inside OpenSSL leaves no digest to give; as with operator new, that is not recoverable.
void require(int ok) {
  if (ok != 1) std::abort();
}
}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (!state_->ctx) std::abort();
  require(EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const uint8_t> bytes) {
  if (!state_) *this = Sha256();
  if (!bytes.empty()) require(EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
  if (!state_) *this = Sha256();
  Sha256Digest digest{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state_->ctx, digest.data(), &length));
  require(EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr));
  return digest;
}

}  // namespace orvl::platform
