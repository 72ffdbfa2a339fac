/*
 * Builds a deterministic n-byte string in which each byte is computed from its own index.
 */
#include "orvl/testing/net_peer.hpp"

namespace orvl::testing {

std::string net_test_pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

}  // namespace orvl::testing
