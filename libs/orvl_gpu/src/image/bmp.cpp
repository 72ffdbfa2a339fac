// Placeholder until the BMP decoder lands: every BMP is refused as an unsupported format.
#include <orvl_gpu/image/bmp.hpp>

namespace orvl::image {

std::expected<Rgba8Image, DecodeError> decode_bmp(std::span<const uint8_t>) {
  return std::unexpected(DecodeError::format("BMP decoding is not available"));
}

}  // namespace orvl::image
