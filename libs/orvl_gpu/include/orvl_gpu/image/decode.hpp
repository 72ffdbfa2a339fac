#pragma once
// The one entry point for pictures: recognises PNG, JPEG, GIF and BMP by their signatures and decodes
// them into straight-alpha RGBA8. Decoders never throw and never abort on bad input.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::image {

// Width x height pixels, 4 bytes each (R, G, B, A with straight alpha), rows top first, no padding.
struct Rgba8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Why a picture could not be decoded. `Truncated` carries no text; `Format` carries a fixed English
// message that always points at static storage (never built at run time).
struct DecodeError {
  enum class Kind : uint8_t { Truncated, Format };
  Kind kind = Kind::Format;
  std::string_view message;  // empty for Truncated

  static constexpr DecodeError truncated() { return {Kind::Truncated, {}}; }
  static constexpr DecodeError format(std::string_view m) { return {Kind::Format, m}; }

  friend constexpr bool operator==(const DecodeError&, const DecodeError&) = default;
};

// The debug form used in stop messages: `Truncated`, or `Format("message")`.
std::string to_string(const DecodeError& error);

// Decides the format by the leading bytes and returns that decoder's result unchanged; anything
// unrecognised is the Format error "unknown image format (PNG, JPEG, GIF and BMP are supported)".
// An allocation failure inside a decoder comes back as the Format error "image too large".
std::expected<Rgba8Image, DecodeError> decode_image(std::span<const uint8_t> bytes);

// The signature test alone, without the allocation guard of decode_image.
std::expected<Rgba8Image, DecodeError> decode_by_signature(std::span<const uint8_t> bytes);

}  // namespace orvl::image
