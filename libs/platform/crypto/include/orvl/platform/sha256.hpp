#pragma once
// SHA-256 (FIPS 180-4), whole or streamed, through the system's own engine (OpenSSL on Linux, CNG on Windows).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvl::platform {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::span<const uint8_t> bytes);
  void update(std::string_view bytes);
  Sha256Digest finish();  // the digest; the object then starts over

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::span<const uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);
// Lower-case hexadecimal, 64 characters.
std::string to_hex(const Sha256Digest& digest);
// The digest written as 64 hexadecimal digits in either letter case; none for anything else.
[[nodiscard]] std::optional<Sha256Digest> digest_from_hex(std::string_view hex);

}  // namespace orvl::platform
