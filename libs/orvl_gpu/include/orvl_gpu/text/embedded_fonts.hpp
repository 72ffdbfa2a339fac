#pragma once
// The eight font files compiled into the program, in the order the text engine loads them.

#include <cstdint>
#include <span>
#include <string_view>

namespace orvl {

struct EmbeddedFont {
  std::string_view file;    // name under assets/fonts
  std::string_view family;  // "Inter", "Noto Sans", "Fira Mono"
  uint16_t weight;
  bool italic;
  std::span<const uint8_t> bytes;
};

std::span<const EmbeddedFont> embedded_fonts();

}  // namespace orvl
