#pragma once
// The one entry point for pictures: recognises PNG, JPEG, GIF and BMP by their signatures and decodes
// them into straight-alpha RGBA8. Decoders never throw and never abort on bad input.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace orvl::image {

// Width x height pixels, 4 bytes each (R, G, B, A with straight alpha), rows top first, no padding.
struct Rgba8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

struct DecodeError {
  enum class Kind : uint8_t { Truncated, Format };
  Kind kind = Kind::Format;
  std::string_view message;  // a fixed English text; always points at static storage

  static constexpr DecodeError truncated(std::string_view m) { return {Kind::Truncated, m}; }
  static constexpr DecodeError format(std::string_view m) { return {Kind::Format, m}; }
};

std::expected<Rgba8Image, DecodeError> decode_image(std::span<const uint8_t> bytes);

}  // namespace orvl::image
