/*
 * Converts between 8-bit sRGB levels and linear floats: decoding reads a 256-entry table built
 * once on first use, and encoding computes the curve and clamps to [0, 1].
 */
#pragma once
// sRGB transfer functions for the sRGB texture formats.

#include <array>
#include <cmath>
#include <cstdint>

namespace orvl::wgpu {

inline const std::array<float, 256>& srgb_decode_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

inline float srgb_to_linear(uint8_t v) { return srgb_decode_table()[v]; }

inline float linear_to_srgb(float l) {
  // NaN fails l > 0 and encodes as 0, as zero and negatives do.
  if (!(l > 0.0f)) return 0.0f;
  if (l >= 1.0f) return 1.0f;
  return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

}  // namespace orvl::wgpu
