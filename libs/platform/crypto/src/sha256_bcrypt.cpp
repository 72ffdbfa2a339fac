// SHA-256 through Windows' own cryptography (CNG's BCrypt), so the Windows program carries no digest code.
#include <windows.h>
// (windows.h first: bcrypt.h needs its types)
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "orvl/platform/sha256.hpp"

namespace orvl::platform {

namespace {

// Failure here means the system's own provider is missing or out of memory; as with operator new, there
// is no digest to give and nothing to recover.
void require(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) std::abort();
}

// One provider for the whole process: opening it is the costly step, and a handle may serve every thread.
BCRYPT_ALG_HANDLE provider() {
  static const BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    require(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
    return h;
  }();
  return handle;
}

BCRYPT_HASH_HANDLE new_hash() {
  BCRYPT_HASH_HANDLE h = nullptr;
  // No object buffer: the system keeps the hash's state itself.
  require(BCryptCreateHash(provider(), &h, nullptr, 0, nullptr, 0, 0));
  return h;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = new_hash();
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { BCryptDestroyHash(hash); }
  void restart() {
    BCryptDestroyHash(hash);
    hash = new_hash();
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const uint8_t> bytes) {
  if (!state_) *this = Sha256();
  // BCrypt counts in ULONG (32 bits): larger spans go in pieces.
  while (!bytes.empty()) {
    const auto n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), ULONG_MAX));
    require(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()), n, 0));
    bytes = bytes.subspan(n);
  }
}

Sha256Digest Sha256::finish() {
  if (!state_) *this = Sha256();
  Sha256Digest digest{};
  require(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  // A finished BCrypt hash takes no more data: start over with a fresh one.
  state_->restart();
  return digest;
}

}  // namespace orvl::platform
