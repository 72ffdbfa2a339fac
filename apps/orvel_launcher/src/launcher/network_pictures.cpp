#include "launcher/network_pictures.hpp"

#include <orvl_gpu/image/decode.hpp>

namespace orvl::launcher {

std::optional<ImageHandle> upload_delivered_picture(Renderer& renderer, std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureBytes) return std::nullopt;
  // The size is judged from the header, before any pixel memory is taken.
  const image::DecodeLimits limits{.max_pixels = kMaxPicturePixels, .max_side = kMaxPictureSide};
  auto picture = image::decode_image(bytes, limits);
  if (!picture) return std::nullopt;
  return upload_image(renderer, *picture);
}

}  // namespace orvl::launcher
