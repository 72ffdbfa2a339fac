#pragma once
// The one entry point for pictures: recognises PNG, JPEG, GIF and BMP by their signatures and decodes
// them into straight-alpha RGBA8. Decoders never throw and never abort on bad input.

#include <cstdint>
#include <expected>
#include <limits>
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

// The decoders' own ceiling: pictures above this many pixels (16384 x 16384, 1 GiB of RGBA) are refused
// as "image too large" whatever the caller allows.
inline constexpr uint64_t kMaxImagePixels = 268'435'456;

// What the caller can use of a picture. A header whose size is outside these bounds (or above
// kMaxImagePixels) fails with "image too large" before anything is allocated for its pixels, so a tiny
// file claiming a huge picture costs nothing. The default admits everything the decoders can produce.
struct DecodeLimits {
  uint64_t max_pixels = kMaxImagePixels;                   // width x height
  uint32_t max_side = std::numeric_limits<uint32_t>::max();  // width and height, each

  // Whether a picture of this size may be decoded.
  constexpr bool admits(uint64_t width, uint64_t height) const {
    return width <= max_side && height <= max_side && width * height <= max_pixels &&
           width * height <= kMaxImagePixels;
  }
};

// The debug form used in stop messages: `Truncated`, or `Format("message")`.
std::string to_string(const DecodeError& error);

// Decides the format by the leading bytes and returns that decoder's result unchanged; anything
// unrecognised is the Format error "unknown image format (PNG, JPEG, GIF and BMP are supported)".
// An allocation failure inside a decoder comes back as the Format error "image too large".
[[nodiscard]] std::expected<Rgba8Image, DecodeError> decode_image(std::span<const uint8_t> bytes);

// The same with the caller's own bounds (the launcher passes the renderer's largest texture side):
// a picture outside `limits` is the Format error "image too large", decided from its header.
[[nodiscard]]
std::expected<Rgba8Image, DecodeError> decode_image(std::span<const uint8_t> bytes, const DecodeLimits& limits);

// The signature test alone, without the allocation guard of decode_image.
[[nodiscard]]
std::expected<Rgba8Image, DecodeError> decode_by_signature(std::span<const uint8_t> bytes,
                                                           const DecodeLimits& limits = {});

}  // namespace orvl::image
