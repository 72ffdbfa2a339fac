#pragma once
#include <orvl_gpu/image/decode.hpp>

namespace orvl::image {

// Decodes a whole JPEG file held in memory.
std::expected<Rgba8Image, DecodeError> decode_jpeg(std::span<const uint8_t> bytes);

}  // namespace orvl::image
