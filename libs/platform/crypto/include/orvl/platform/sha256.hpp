#pragma once
// SHA-256 (FIPS 180-4) over OpenSSL's EVP interface, whole or streamed.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orvl::platform {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::span<const uint8_t> bytes);
  Sha256Digest finish();  // the digest; the object then starts over

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::span<const uint8_t> bytes);
// Lower-case hexadecimal, 64 characters.
std::string to_hex(const Sha256Digest& digest);

}  // namespace orvl::platform
