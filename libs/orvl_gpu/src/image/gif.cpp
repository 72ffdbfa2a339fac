// Placeholder until the GIF decoder lands: every GIF is refused as an unsupported format.
#include <orvl_gpu/image/gif.hpp>

namespace orvl::image {

std::expected<Rgba8Image, DecodeError> decode_gif(std::span<const uint8_t>) {
  return std::unexpected(DecodeError::format("GIF decoding is not available"));
}

}  // namespace orvl::image
