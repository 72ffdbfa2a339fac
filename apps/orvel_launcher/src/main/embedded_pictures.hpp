#pragma once
// The six pictures compiled into the program (assets/pictures/, drawn by tools/pictures), decoded and
// uploaded once at start-up, and the window icon made from the program icon. A picture that does not
// decode is simply absent, except the wide banner, which is replaced by a drawn one, and the window icon,
// which falls back to the rasterised brand icon.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <orvel_ui/brand.hpp>
#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/image/decode.hpp>

#include "orvl/platform/window/window.hpp"

namespace orvl::main {

// The pictures in the order they are uploaded.
enum class Picture : uint8_t {
  PhoneFrame = 0,  // the built-in device frame "pixel_10", 602 x 1268
  Phone = 1,       // the phone on the bridge card and in the connect prompt, 240 x 505
  Banner = 2,      // the wide banner, 1440 x 216
  Logo = 3,        // 63 x 63
  Wordmark = 4,    // 76 x 17
  Icon = 5,        // the program icon, 256 x 256, also the window icon
};
inline constexpr std::size_t kPictureCount = 6;

// The PNG bytes of each picture, by Picture value.
using PictureSources = std::array<std::span<const uint8_t>, kPictureCount>;
const PictureSources& embedded_pictures();

// The uploaded pictures; none where a picture did not decode or upload.
struct StartPictures {
  std::optional<ImageHandle> phone_frame;
  std::optional<ImageHandle> phone;
  std::optional<ImageHandle> banner;  // the drawn banner when the embedded one does not decode
  std::optional<ImageHandle> logo;
  std::optional<ImageHandle> wordmark;
  std::optional<ImageHandle> icon;
};

// Each picture decoded, by Picture value; none where its bytes do not decode.
using DecodedPictures = std::array<std::optional<image::Rgba8Image>, kPictureCount>;

// Decodes the pictures side by side, one thread each: together they are the largest single step of the
// start-up, and the decoders share no state.
DecodedPictures decode_pictures(const PictureSources& sources = embedded_pictures());

// Uploads decoded pictures in their order.
StartPictures upload_start_pictures(const ui::ImageUploader& upload, DecodedPictures decoded);
// Decodes and uploads the pictures in their order.
StartPictures upload_start_pictures(const ui::ImageUploader& upload,
                                    const PictureSources& sources = embedded_pictures());

// The replacement banner, 640 x 180: a dark panel with an accent bar, two text lines and a button.
image::Rgba8Image banner_fallback();

// The side of the brand icon drawn for the window when the program icon cannot be used.
inline constexpr uint32_t kFallbackWindowIconSide = 128;

// The window icon from the program icon's PNG bytes; the brand icon drawn at 128 pixels when they do not
// decode or make no icon; none when that fails too.
[[nodiscard]] std::optional<window::Icon> window_icon(
    std::span<const uint8_t> icon_png = embedded_pictures()[static_cast<std::size_t>(Picture::Icon)]);

}  // namespace orvl::main
