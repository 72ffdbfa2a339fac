#pragma once
// The brand icon and wordmark, drawn as vector shapes with the CPU rasteriser at the pixel size the window's
// scale needs and handed to an uploader (the renderer's upload_image in the program, a recorder in tests).

#include <cstdint>
#include <functional>
#include <optional>

#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/image/decode.hpp>

namespace orvl::ui {

struct BrandTextures {
  ImageHandle small;  // the wordmark, round(26 x scale) pixels high
  ImageHandle large;  // the brand icon, round(48 x scale) pixels square
  float scale = 1;    // the scale they were made for
};

// Uploads a picture; none when it cannot (the caller then has no brand textures).
using ImageUploader = std::function<std::optional<ImageHandle>(const image::Rgba8Image&)>;

[[nodiscard]] std::optional<BrandTextures> make_brand_textures(const ImageUploader& upload, float scale);
// True when textures made for `made_for` should be rebuilt for `scale`.
bool brand_needs_rebuild(float made_for, float scale);

// n x n pixels (0 counts as 1): rounded dark tile, grey ring, the two-part mark in light grey.
image::Rgba8Image rasterize_brand_icon(uint32_t n);
// n pixels high (0 counts as 1): variant 0 the mark alone (78 units wide on an 84-unit grid), any other
// value the wordmark (502 units wide: mark, separator bar, the word ORVL).
image::Rgba8Image rasterize_brand_mark(uint8_t variant, uint32_t n);

// round(v) with halves away from zero, at least 1, saturating at the largest 32-bit count (NaN gives 1).
uint32_t brand_pixels(float v);

}  // namespace orvl::ui
