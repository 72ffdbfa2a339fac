#pragma once
#include <orvl_gpu/image/decode.hpp>

namespace orvl::image {

// Decodes a whole PNG file held in memory.
std::expected<Rgba8Image, DecodeError> decode_png(std::span<const uint8_t> bytes);

}  // namespace orvl::image
