#pragma once
#include <orvl_gpu/image/decode.hpp>

namespace orvl::image {

// Decodes a whole GIF file held in memory; a header outside `limits` is "image too large".
[[nodiscard]]
std::expected<Rgba8Image, DecodeError> decode_gif(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace orvl::image
