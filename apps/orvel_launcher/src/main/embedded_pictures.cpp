/*
 * Supplies the six PNGs linked into the program as byte spans, decodes them on parallel threads,
 * and uploads them in Picture order. A picture that fails to decode or upload becomes none, except
 * the banner, which is replaced by a drawn 640 x 180 one. The window icon is built the same way,
 * falling back to the drawn brand icon.
 */
#include "main/embedded_pictures.hpp"

#include <thread>
#include <vector>

#include <orvl_gpu/raster/canvas.hpp>

// The embedded files (see cmake/main.cmake).
extern "C" const unsigned char orvl_picture_phone_frame[], orvl_picture_phone[], orvl_picture_banner[],
    orvl_picture_logo[], orvl_picture_wordmark[], orvl_picture_icon[];
// Each size symbol is paired with the array of the same name in embedded_pictures().
extern "C" const std::size_t orvl_picture_phone_frame_size, orvl_picture_phone_size, orvl_picture_banner_size,
    orvl_picture_logo_size, orvl_picture_wordmark_size, orvl_picture_icon_size;

namespace orvl::main {
namespace {

// One shape of the replacement banner: a rounded rectangle in canvas pixels and its straight colour.
struct BannerShape {
  // The values are in pixels of the 640 x 180 canvas; radius rounds the corners.
  float x, y, w, h, radius;
  Rgba colour;
};

// Background, panel, accent bar, two text lines and a button, painted in this order.
constexpr BannerShape kBannerShapes[] = {
    {0, 0, 640, 180, 0, {0.067f, 0.071f, 0.086f, 1.0f}}, {180, 18, 420, 144, 10, {0.094f, 0.098f, 0.118f, 1.0f}},
    {198, 34, 96, 8, 4, {0.22f, 0.74f, 0.97f, 0.86f}},   {198, 52, 260, 6, 3, {0.63f, 0.63f, 0.67f, 0.65f}},
    {198, 66, 210, 6, 3, {0.44f, 0.44f, 0.48f, 0.55f}},  {198, 86, 140, 22, 6, {0.15f, 0.15f, 0.165f, 0.88f}},
};

std::optional<ImageHandle> upload_decoded(const ui::ImageUploader& upload,
                                          const std::optional<image::Rgba8Image>& decoded) {
  // An absent decode never reaches the uploader and stays none.
  if (!decoded) return std::nullopt;
  return upload(*decoded);
}

std::optional<image::Rgba8Image> decode(std::span<const uint8_t> bytes) {
  auto decoded = image::decode_image(bytes);
  // The reason for a decode failure is dropped; callers only see none.
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace

const PictureSources& embedded_pictures() {
  // A function-local static, so it is built once on the first call, and that first build is
  // thread-safe.
  static const PictureSources sources{
      std::span<const uint8_t>(orvl_picture_phone_frame, orvl_picture_phone_frame_size),
      std::span<const uint8_t>(orvl_picture_phone, orvl_picture_phone_size),
      std::span<const uint8_t>(orvl_picture_banner, orvl_picture_banner_size),
      std::span<const uint8_t>(orvl_picture_logo, orvl_picture_logo_size),
      std::span<const uint8_t>(orvl_picture_wordmark, orvl_picture_wordmark_size),
      std::span<const uint8_t>(orvl_picture_icon, orvl_picture_icon_size),
  };
  // The spans point at static data, so the returned reference stays valid for the whole run.
  return sources;
}

image::Rgba8Image banner_fallback() {
  raster::RasterCanvas canvas = raster::new_canvas(640, 180);
  for (const BannerShape& s : kBannerShapes) {
    const raster::Contour outline = raster::rounded_rect_outline(s.x, s.y, s.w, s.h, s.radius);
    // Each shape is filled on its own, so later shapes in kBannerShapes paint over earlier ones.
    raster::fill_contours(canvas, std::span(&outline, 1), s.colour, false);
  }
  return raster::canvas_to_rgba8(std::move(canvas));
}

DecodedPictures decode_pictures(const PictureSources& sources) {
  DecodedPictures out;
  {
    // The jthreads join when this block ends, so every slot of out is written before it is
    // returned.
    std::vector<std::jthread> others;
    others.reserve(kPictureCount - 1);
    // Each thread writes only its own index i, which is captured by value because the loop
    // variable keeps changing.
    for (std::size_t i = 1; i < kPictureCount; ++i) others.emplace_back([&, i] { out[i] = decode(sources[i]); });
    out[0] = decode(sources[0]);  // the phone frame, the largest, on this thread
  }
  return out;
}

StartPictures upload_start_pictures(const ui::ImageUploader& upload, DecodedPictures decoded) {
  // Returns a reference into decoded, the array that was passed in by value.
  const auto at = [&](Picture p) -> std::optional<image::Rgba8Image>& { return decoded[static_cast<std::size_t>(p)]; };
  StartPictures out;
  out.phone_frame = upload_decoded(upload, at(Picture::PhoneFrame));
  out.phone = upload_decoded(upload, at(Picture::Phone));
  // The drawn banner is made only when the embedded one did not decode; if the upload itself
  // fails, banner is still none.
  out.banner = at(Picture::Banner) ? upload(*at(Picture::Banner)) : upload(banner_fallback());
  out.logo = upload_decoded(upload, at(Picture::Logo));
  out.wordmark = upload_decoded(upload, at(Picture::Wordmark));
  out.icon = upload_decoded(upload, at(Picture::Icon));
  return out;
}

StartPictures upload_start_pictures(const ui::ImageUploader& upload, const PictureSources& sources) {
  // The decoded array is handed over by value, so nothing remains here after the upload.
  return upload_start_pictures(upload, decode_pictures(sources));
}

std::optional<window::Icon> window_icon(std::span<const uint8_t> icon_png) {
  if (auto decoded = image::decode_image(icon_png)) {
    // from_rgba can refuse the decoded pixels; the code then falls through to the drawn icon.
    auto icon = window::Icon::from_rgba(std::move(decoded->pixels), decoded->width, decoded->height);
    if (icon) return std::move(*icon);
  }
  // A square brand icon with sides of kFallbackWindowIconSide (128) pixels, drawn when the program
  // icon cannot be used.
  image::Rgba8Image drawn = ui::rasterize_brand_icon(kFallbackWindowIconSide);
  auto icon = window::Icon::from_rgba(std::move(drawn.pixels), drawn.width, drawn.height);
  if (icon) return std::move(*icon);
  return std::nullopt;
}

}  // namespace orvl::main
