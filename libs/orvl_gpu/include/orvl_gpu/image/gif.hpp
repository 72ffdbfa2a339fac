#pragma once
#include <orvl_gpu/image/decode.hpp>

namespace orvl::image {

// Decodes a whole GIF file held in memory.
std::expected<Rgba8Image, DecodeError> decode_gif(std::span<const uint8_t> bytes);

}  // namespace orvl::image
