/*
 * Turns delivered picture bytes into a texture, refusing oversized input before decoding and
 * oversized dimensions after it.
 */
#include "launcher/pictures.hpp"

#include <orvl_gpu/image/decode.hpp>

namespace orvl::launcher {

std::optional<ImageHandle> upload_delivered_picture(Renderer& renderer, std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureBytes) return std::nullopt;
  auto picture = image::decode_image(bytes);
  if (!picture) return std::nullopt;
  // The product is widened to 64 bits so it cannot overflow, e.g. 8192 x 8192 = 67,108,864 passes
  // the side checks but exceeds the pixel limit.
  if (picture->width > kMaxPictureSide || picture->height > kMaxPictureSide ||
      uint64_t{picture->width} * picture->height > kMaxPicturePixels)
    return std::nullopt;
  return upload_image(renderer, *picture);
}

}  // namespace orvl::launcher
