// Draws the six pictures the launcher carries inside it (phone frame, phone picture, wide banner, logo,
// wordmark, program icon) with the project's own CPU rasteriser and brand shapes, and writes them as 8-bit
// RGBA PNG files into the given folder (assets/pictures/ in the repository). The files are committed; run
// this again only to change the artwork, then rebuild the launcher, which embeds them.
//
//   orvl-make-pictures <folder>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <orvel_ui/brand.hpp>
#include <orvl_gpu/raster/canvas.hpp>

#include "main/phone_screen.hpp"

namespace {

using orvl::Rgba;
using orvl::image::Rgba8Image;
using orvl::raster::Contour;
using orvl::raster::RasterCanvas;

constexpr Rgba rgb(float r, float g, float b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// The theme's dark greys and its accent, so the pictures sit in the launcher's own colours.
constexpr Rgba kInk = rgb(9, 9, 11);
constexpr Rgba kGraphite = rgb(24, 24, 27);
constexpr Rgba kRim = rgb(63, 63, 70);
constexpr Rgba kButton = rgb(82, 82, 91);
constexpr Rgba kAccent = rgb(56, 189, 248);
constexpr Rgba kLine = rgb(161, 161, 170);

constexpr Rgba with(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

void fill_round(RasterCanvas& c, float x, float y, float w, float h, float r, Rgba colour) {
  const Contour outline = orvl::raster::rounded_rect_outline(x, y, w, h, r);
  orvl::raster::fill_contours(c, std::span(&outline, 1), colour, false);
}

// A rounded ring: the outer outline minus the inner one (even-odd).
void fill_ring(RasterCanvas& c, orvl::main::PictureRect outer, orvl::main::PictureRect inner, Rgba colour) {
  const Contour rings[2] = {orvl::raster::rounded_rect_outline(outer.x, outer.y, outer.w, outer.h, outer.radius),
                            orvl::raster::rounded_rect_outline(inner.x, inner.y, inner.w, inner.h, inner.radius)};
  orvl::raster::fill_contours(c, rings, colour, true);
}

// A vertical gradient from `top` to `bottom` inside a rounded rectangle, one row band at a time.
void fill_vertical_gradient(RasterCanvas& c, orvl::main::PictureRect r, Rgba top, Rgba bottom) {
  const int rows = std::max(1, static_cast<int>(std::ceil(r.h)));
  for (int i = 0; i < rows; ++i) {
    const float t = rows == 1 ? 0 : static_cast<float>(i) / static_cast<float>(rows - 1);
    const Rgba colour{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                      top.b + (bottom.b - top.b) * t, 1};
    // Each band is the rounded rectangle clipped to one row: a polygon of the outline's points in that row.
    const float y0 = r.y + static_cast<float>(i), y1 = std::min(y0 + 1, r.y + r.h);
    Contour band;
    const Contour outline = orvl::raster::rounded_rect_outline(r.x, r.y, r.w, r.h, r.radius);
    // Left and right edges of the outline at the band's middle row.
    const float mid = (y0 + y1) / 2;
    float left = r.x + r.w, right = r.x;
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const orvl::Point p = outline[k], q = outline[(k + 1) % outline.size()];
      if ((p.y <= mid && q.y > mid) || (q.y <= mid && p.y > mid)) {
        const float x = p.x + (mid - p.y) / (q.y - p.y) * (q.x - p.x);
        left = std::min(left, x), right = std::max(right, x);
      }
    }
    if (right <= left) continue;
    band = {{left, y0}, {right, y0}, {right, y1}, {left, y1}};
    orvl::raster::fill_contours(c, std::span(&band, 1), colour, false);
  }
}

// Blends a straight-alpha picture over the canvas with its top-left corner at (x, y).
void composite(RasterCanvas& c, const Rgba8Image& img, int x, int y) {
  for (uint32_t j = 0; j < img.height; ++j)
    for (uint32_t i = 0; i < img.width; ++i) {
      const int cx = x + static_cast<int>(i), cy = y + static_cast<int>(j);
      if (cx < 0 || cy < 0 || cx >= static_cast<int>(c.width) || cy >= static_cast<int>(c.height)) continue;
      const uint8_t* s = &img.pixels[(static_cast<std::size_t>(j) * img.width + i) * 4];
      const float a = s[3] / 255.0f;
      auto& d = c.pixels[static_cast<std::size_t>(cy) * c.width + static_cast<std::size_t>(cx)];
      for (int k = 0; k < 3; ++k) d[k] = s[k] / 255.0f * a + d[k] * (1 - a);
      d[3] = a + d[3] * (1 - a);
    }
}

// Averages each k x k block of a straight-alpha picture (in premultiplied form, so transparent pixels do
// not darken the edges).
Rgba8Image shrink(const Rgba8Image& big, uint32_t k) {
  Rgba8Image out;
  out.width = big.width / k;
  out.height = big.height / k;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (uint32_t j = 0; j < k; ++j)
        for (uint32_t i = 0; i < k; ++i) {
          const uint8_t* s = &big.pixels[((static_cast<std::size_t>(y) * k + j) * big.width + x * k + i) * 4];
          const double a = s[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += s[c] * a;
          sum[3] += a;
        }
      uint8_t* d = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
      const double a = sum[3] / (k * k);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::lround(sum[3] > 0 ? sum[c] / sum[3] : 0));
      d[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  return out;
}

// The phone's body around its screen opening: graphite body with a lighter rim, a black bezel, side keys
// on the right edge. The opening itself is left as it is (transparent on a new canvas).
void draw_phone_body(RasterCanvas& c, orvl::main::PictureRect screen, float key_room) {
  const float w = static_cast<float>(c.width) - key_room, h = static_cast<float>(c.height);
  const orvl::main::PictureRect body{0, 0, w, h, screen.radius + screen.x};
  const float rim = std::max(1.5f, w / 200);
  const float bezel = std::max(1.0f, screen.x * 0.28f);
  orvl::main::PictureRect hole = screen;
  fill_ring(c, body, hole, kRim);
  fill_ring(c, {rim, rim, w - 2 * rim, h - 2 * rim, body.radius - rim}, hole, kGraphite);
  fill_ring(c, {screen.x - bezel, screen.y - bezel, screen.w + 2 * bezel, screen.h + 2 * bezel, screen.radius + bezel},
            hole, kInk);
  // Power key, then the two volume keys below it.
  const float kx = w - 1, kw = key_room + 1, kr = kw / 2;
  fill_round(c, kx, h * 0.20f, kw, h * 0.075f, kr, kButton);
  fill_round(c, kx, h * 0.31f, kw, h * 0.06f, kr, kButton);
  fill_round(c, kx, h * 0.38f, kw, h * 0.06f, kr, kButton);
}

Rgba8Image phone_frame() {
  RasterCanvas c = orvl::raster::new_canvas(orvl::main::kPhoneFrameWidth, orvl::main::kPhoneFrameHeight);
  const auto screen = orvl::main::phone_screen_in_picture(static_cast<float>(c.width), static_cast<float>(c.height));
  draw_phone_body(c, screen, 3);
  return orvl::raster::canvas_to_rgba8(std::move(c));
}

// The phone as the bridge card and the connect prompt show it: the same body with a lit home screen.
Rgba8Image phone_picture() {
  RasterCanvas c = orvl::raster::new_canvas(240, 505);
  const float w = 240 - 2.0f, h = 505;
  const auto screen = orvl::main::phone_screen_in_picture(w, h);
  fill_vertical_gradient(c, screen, rgb(30, 41, 59), rgb(12, 14, 22));
  draw_phone_body(c, screen, 2);
  const float u = screen.w / 100;  // screen units: the screen is 100 wide
  // Status bar, camera, the brand icon, two app tiles and a button.
  fill_round(c, screen.x + 8 * u, screen.y + 5 * u, 14 * u, 2.5f * u, 1.25f * u, with(kLine, 0.7f));
  fill_round(c, screen.x + 72 * u, screen.y + 5 * u, 20 * u, 2.5f * u, 1.25f * u, with(kLine, 0.7f));
  fill_round(c, screen.x + 47 * u, screen.y + 4 * u, 6 * u, 6 * u, 3 * u, kInk);
  const Rgba8Image icon = orvl::ui::rasterize_brand_icon(static_cast<uint32_t>(std::lround(34 * u)));
  composite(c, icon, static_cast<int>(std::lround(screen.x + 50 * u - static_cast<float>(icon.width) / 2)),
            static_cast<int>(std::lround(screen.y + 34 * u)));
  for (int row = 0; row < 2; ++row) {
    const float y = screen.y + (86 + 30 * static_cast<float>(row)) * u;
    fill_round(c, screen.x + 10 * u, y, 80 * u, 24 * u, 5 * u, rgb(39, 39, 42, 0.85f));
    fill_round(c, screen.x + 15 * u, y + 5 * u, 14 * u, 14 * u, 4 * u, row == 0 ? kAccent : rgb(167, 139, 250));
    fill_round(c, screen.x + 34 * u, y + 7 * u, 40 * u, 3 * u, 1.5f * u, with(kLine, 0.8f));
    fill_round(c, screen.x + 34 * u, y + 13 * u, 28 * u, 3 * u, 1.5f * u, with(kLine, 0.45f));
  }
  fill_round(c, screen.x + 25 * u, screen.y + 156 * u, 50 * u, 10 * u, 5 * u, kAccent);
  fill_round(c, screen.x + 38 * u, screen.y + 196 * u, 24 * u, 1.5f * u, 0.75f * u, with(kLine, 0.6f));
  return orvl::raster::canvas_to_rgba8(std::move(c));
}

// The catalog card's wide banner: a dark scene with the brand mark, a window with a frosted panel and a
// phone, in the accent colour.
Rgba8Image wide_banner() {
  RasterCanvas c = orvl::raster::new_canvas(1440, 216);
  fill_vertical_gradient(c, {0, 0, 1440, 216, 0}, rgb(17, 24, 39), rgb(9, 9, 11));
  // A soft glow behind the middle: stacked translucent rounded rectangles.
  for (int i = 0; i < 24; ++i) {
    const float grow = static_cast<float>(i) * 7;
    fill_round(c, 520 - grow, 40 - grow / 3, 400 + 2 * grow, 136 + grow / 1.5f, 68 + grow / 3, with(kAccent, 0.009f));
  }
  const Rgba8Image mark = orvl::ui::rasterize_brand_mark(0, 110);
  composite(c, mark, 150, 53);
  fill_round(c, 300, 74, 150, 14, 7, with(kLine, 0.75f));
  fill_round(c, 300, 100, 110, 10, 5, with(kLine, 0.4f));
  fill_round(c, 300, 124, 80, 22, 11, kAccent);
  // The window with its title bar, a card grid and a frosted side panel.
  fill_round(c, 560, 28, 380, 160, 12, rgb(24, 24, 27));
  fill_round(c, 560, 28, 380, 22, 12, rgb(39, 39, 42));
  for (int i = 0; i < 3; ++i) fill_round(c, 572 + 14 * static_cast<float>(i), 35, 8, 8, 4, with(kLine, 0.5f));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      const float x = 574 + 88 * static_cast<float>(col), y = 62 + 60 * static_cast<float>(row);
      fill_round(c, x, y, 78, 50, 7, rgb(39, 39, 42));
      fill_round(c, x + 8, y + 8, 16, 16, 4, col == row ? kAccent : with(kLine, 0.35f));
      fill_round(c, x + 8, y + 32, 50, 5, 2.5f, with(kLine, 0.5f));
    }
  fill_round(c, 842, 62, 86, 110, 8, rgb(63, 63, 70, 0.6f));
  fill_round(c, 852, 74, 60, 6, 3, with(kLine, 0.7f));
  fill_round(c, 852, 88, 44, 6, 3, with(kLine, 0.4f));
  fill_round(c, 852, 146, 66, 16, 8, kAccent);
  // A phone beside it.
  RasterCanvas phone = orvl::raster::new_canvas(84, 176);
  const auto screen = orvl::main::phone_screen_in_picture(82, 176);
  fill_vertical_gradient(phone, screen, rgb(30, 41, 59), rgb(12, 14, 22));
  draw_phone_body(phone, screen, 2);
  fill_round(phone, screen.x + 8, screen.y + 30, screen.w - 16, 26, 5, rgb(39, 39, 42));
  fill_round(phone, screen.x + 8, screen.y + 64, screen.w - 16, 26, 5, rgb(39, 39, 42));
  fill_round(phone, screen.x + 14, screen.y + 120, screen.w - 28, 10, 5, kAccent);
  composite(c, orvl::raster::canvas_to_rgba8(std::move(phone)), 990, 20);
  // Scattered dots toward the right edge.
  for (int i = 0; i < 14; ++i) {
    const float x = 1120 + static_cast<float>((i * 83) % 300), y = 24 + static_cast<float>((i * 47) % 168);
    const float d = 3 + static_cast<float>(i % 4) * 2;
    fill_round(c, x, y, d, d, d / 2, with(i % 3 == 0 ? kAccent : kLine, 0.18f + 0.04f * static_cast<float>(i % 5)));
  }
  return orvl::raster::canvas_to_rgba8(std::move(c));
}

// The word ORVL of the brand wordmark alone, fitted to 76 x 17: drawn eight times larger, cut out and
// averaged down, so its strokes keep their anti-aliased edges at this small size.
Rgba8Image wordmark() {
  constexpr uint32_t kOversample = 8, kWidth = 76, kHeight = 17;
  // In the wordmark's 84-unit grid the word spans x 156..502 and y 6..78.
  constexpr float kWordX = 156, kWordW = 346, kWordMidY = 42;
  // One pixel of room on either side, so the O and the L do not touch the picture's edges.
  const float u = static_cast<float>((kWidth - 2) * kOversample) / kWordW;
  const uint32_t n = static_cast<uint32_t>(std::ceil(84 * u));
  const Rgba8Image full = orvl::ui::rasterize_brand_mark(1, n);
  const float drawn_u = static_cast<float>(n) / 84;
  Rgba8Image crop;
  crop.width = kWidth * kOversample;
  crop.height = kHeight * kOversample;
  crop.pixels.assign(static_cast<std::size_t>(crop.width) * crop.height * 4, 0);
  const int x0 = static_cast<int>(std::lround(kWordX * drawn_u)) - static_cast<int>(kOversample);
  const int y0 = static_cast<int>(std::lround(kWordMidY * drawn_u)) - static_cast<int>(crop.height / 2);
  for (uint32_t y = 0; y < crop.height; ++y)
    for (uint32_t x = 0; x < crop.width; ++x) {
      const int sx = x0 + static_cast<int>(x), sy = y0 + static_cast<int>(y);
      if (sx < 0 || sy < 0 || sx >= static_cast<int>(full.width) || sy >= static_cast<int>(full.height)) continue;
      std::copy_n(&full.pixels[(static_cast<std::size_t>(sy) * full.width + static_cast<std::size_t>(sx)) * 4], 4,
                  &crop.pixels[(static_cast<std::size_t>(y) * crop.width + x) * 4]);
    }
  return shrink(crop, kOversample);
}

bool write_png(const std::filesystem::path& path, const Rgba8Image& img) {
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = img.width;
  out.height = img.height;
  out.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&out, path.c_str(), 0, img.pixels.data(), 0, nullptr) != 0;
  if (!ok) std::fprintf(stderr, "%s: %s\n", path.c_str(), out.message);
  png_image_free(&out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvl-make-pictures <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const std::pair<const char*, Rgba8Image> pictures[] = {
      {"phone_frame.png", phone_frame()},
      {"phone.png", phone_picture()},
      {"banner.png", wide_banner()},
      {"logo.png", orvl::ui::rasterize_brand_icon(63)},
      {"wordmark.png", wordmark()},
      {"icon.png", orvl::ui::rasterize_brand_icon(256)},
  };
  bool ok = true;
  for (const auto& [name, img] : pictures) {
    ok = write_png(folder / name, img) && ok;
    std::printf("%s %ux%u\n", name, img.width, img.height);
  }
  return ok ? 0 : 1;
}
