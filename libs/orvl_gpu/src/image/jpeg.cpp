// Placeholder until the JPEG decoder lands: every JPEG is refused as an unsupported format.
#include <orvl_gpu/image/jpeg.hpp>

namespace orvl::image {

std::expected<Rgba8Image, DecodeError> decode_jpeg(std::span<const uint8_t>) {
  return std::unexpected(DecodeError::format("JPEG decoding is not available"));
}

}  // namespace orvl::image
