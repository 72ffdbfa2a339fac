#pragma once
// PNG decoding: every colour type and bit depth, PLTE, tRNS and Adam7 interlacing; other ancillary
// chunks are skipped, CRCs are not checked and colour is taken as stored (no gamma or profiles).
// 16-bit samples keep their high byte; 1, 2 and 4-bit grey is scaled to the full 0..255 range.

#include <orvl_gpu/image/decode.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace orvl::image {

// Decodes a whole PNG file held in memory. Errors: Truncated (a chunk runs past the end, or the
// image data holds fewer rows than the header promises) or Format with one of "not a PNG",
// "short IHDR", "unsupported PNG color type or depth", "image too large", "no IHDR",
// "palette image without PLTE", "damaged PNG data", "bad PNG filter".
// A header outside `limits` is "image too large".
[[nodiscard]]
std::expected<Rgba8Image, DecodeError> decode_png(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

// One RGBA entry per whole 3-byte group of a PLTE chunk, alpha 255.
std::vector<std::array<uint8_t, 4>> read_png_palette(std::span<const uint8_t> plte);

// Removes the per-row filters of `height` rows of `width` pixels: returns height rows of
// (width x channels x depth + 7) / 8 bytes without filter bytes, Truncated when `filtered` is short,
// or the Format error "bad PNG filter".
[[nodiscard]]
std::expected<std::vector<uint8_t>, DecodeError> unfilter_png_rows(std::span<const uint8_t> filtered,
                                                                   unsigned depth, unsigned color_type,
                                                                   uint32_t width, uint32_t height);

// One sample of unfiltered rows (as unfilter_png_rows returns them): `value8` scaled to 8 bits
// (16-bit samples keep their high byte, 1, 2 and 4-bit ones are stretched to 0..255) and `raw` at
// the image's depth. Outside the rows both are 0.
struct PngSample {
  uint8_t value8 = 0;
  uint16_t raw = 0;
};
PngSample png_sample(std::span<const uint8_t> rows, unsigned depth, unsigned color_type, uint32_t width,
                     uint32_t column, uint32_t row, unsigned channel);

// One pixel as RGBA8, one sample at a time: the plain reference for the row converters of
// decode_png. `palette` already carries its tRNS alpha; `trns` is used for grey and RGB keys.
std::array<uint8_t, 4> png_pixel_rgba(std::span<const uint8_t> rows, unsigned depth, unsigned color_type,
                                      uint32_t width, uint32_t column, uint32_t row,
                                      std::span<const std::array<uint8_t, 4>> palette, std::span<const uint8_t> trns);

}  // namespace orvl::image
