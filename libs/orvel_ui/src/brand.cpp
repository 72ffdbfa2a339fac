// The brand icon and wordmark as filled polygons on the CPU rasteriser's canvas.
#include "orvel_ui/brand.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include <orvl_gpu/raster/canvas.hpp>

namespace orvl::ui {
namespace {

using raster::Contour;

// Fixed colours of the artwork (the theme's bg, border and text values, kept here so that a theme change
// does not change the brand).
constexpr Rgba kDark{9 / 255.0f, 9 / 255.0f, 11 / 255.0f, 1};
constexpr Rgba kGrey{39 / 255.0f, 39 / 255.0f, 42 / 255.0f, 1};
constexpr Rgba kLight{244 / 255.0f, 244 / 255.0f, 245 / 255.0f, 1};

Contour scaled(std::initializer_list<Point> design, float u) {
  Contour c;
  c.reserve(design.size());
  for (const Point p : design) c.push_back({p.x * u, p.y * u});
  return c;
}

void fill(raster::RasterCanvas& canvas, std::vector<Contour> contours, Rgba color, bool even_odd = false) {
  raster::fill_contours(canvas, contours, color, even_odd);
}

// Twice the signed area; positive for a clockwise run on screen (y down).
float signed_area2(const Contour& c) {
  float a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const Point p = c[i], q = c[(i + 1) % c.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

// Under the non-zero rule the solid parts of a letter run clockwise and its holes the other way, so the
// parts add up and the holes cut out, however the points were listed.
Contour oriented(Contour c, bool clockwise) {
  if ((signed_area2(c) > 0) != clockwise) std::reverse(c.begin(), c.end());
  return c;
}

// A bowl: straight left edge at x0, flat top and bottom, a half circle on the right ending at x1.
Contour bowl(float x0, float y0, float x1, float y1, float u) {
  const float r = (y1 - y0) / 2, cx = x1 - r, cy = y0 + r;
  Contour c{{x0 * u, y0 * u}, {cx * u, y0 * u}};
  constexpr int kSteps = 24;
  for (int k = 1; k < kSteps; ++k) {
    const float a = -std::numbers::pi_v<float> / 2 + std::numbers::pi_v<float> * static_cast<float>(k) / kSteps;
    c.push_back({(cx + r * std::cos(a)) * u, (cy + r * std::sin(a)) * u});
  }
  c.push_back({cx * u, y1 * u});
  c.push_back({x0 * u, y1 * u});
  return c;
}

void draw_mark(raster::RasterCanvas& canvas, float u) {
  fill(canvas, {scaled({{32, 6}, {52, 6}, {20, 78}, {0, 78}}, u)}, kLight);
  fill(canvas, {scaled({{57, 21}, {78, 67}, {69, 78}, {30, 78}, {37, 62}, {57, 62}, {47, 41}}, u)}, kLight);
}

// The word ORVL, each letter between y 6 and 78 with strokes 12 units wide.
void draw_word(raster::RasterCanvas& canvas, float u) {
  // O in 156..240: a ring of two rounded outlines.
  fill(canvas,
       {raster::rounded_rect_outline(156 * u, 6 * u, 84 * u, 72 * u, 34 * u),
        raster::rounded_rect_outline(168 * u, 18 * u, 60 * u, 48 * u, 22 * u)},
       kLight, true);
  // R in 252..328: stem, bowl with its counter, and a leg down to the right.
  fill(canvas,
       {oriented(scaled({{252, 6}, {264, 6}, {264, 78}, {252, 78}}, u), true), oriented(bowl(252, 6, 326, 52, u), true),
        oriented(bowl(264, 18, 314, 40, u), false),
        oriented(scaled({{282, 46}, {296, 46}, {328, 78}, {313, 78}}, u), true)},
       kLight);
  // V in 340..424.
  fill(canvas, {scaled({{340, 6}, {353, 6}, {382, 64}, {411, 6}, {424, 6}, {389, 78}, {375, 78}}, u)}, kLight);
  // L in 436..502.
  fill(canvas, {scaled({{436, 6}, {448, 6}, {448, 66}, {502, 66}, {502, 78}, {436, 78}}, u)}, kLight);
}

// No screen reports a scale above 16 (1536 dots per inch); a larger one (a broken resolution setting) is
// drawn at 16 instead of asking the rasteriser for canvases of billions of pixels.
constexpr float kMaxBrandScale = 16.0f;

}  // namespace

uint32_t brand_pixels(float v) {
  if (!(v >= 1.0f)) return 1;
  const float r = std::round(v);  // halves away from zero
  if (r >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}

image::Rgba8Image rasterize_brand_icon(uint32_t n) {
  n = std::max(n, 1u);
  const float u = static_cast<float>(n) / 256.0f;
  raster::RasterCanvas canvas = raster::new_canvas(n, n);
  fill(canvas, {raster::rounded_rect_outline(0, 0, 256 * u, 256 * u, 56 * u)}, kDark);
  fill(canvas,
       {raster::rounded_rect_outline(2 * u, 2 * u, 252 * u, 252 * u, 54 * u),
        raster::rounded_rect_outline(6 * u, 6 * u, 244 * u, 244 * u, 50 * u)},
       kGrey, true);
  fill(canvas, {scaled({{116, 52}, {152, 52}, {88, 204}, {52, 204}}, u)}, kLight);
  fill(canvas, {scaled({{164, 84}, {204, 180}, {184, 204}, {108, 204}, {122, 170}, {162, 170}, {144, 128}}, u)}, kLight);
  return raster::canvas_to_rgba8(std::move(canvas));
}

image::Rgba8Image rasterize_brand_mark(uint8_t variant, uint32_t n) {
  n = std::max(n, 1u);
  const float u = static_cast<float>(n) / 84.0f;
  const float design_width = variant == 0 ? 78.0f : 502.0f;
  const float wf = std::ceil(design_width * u);
  const uint32_t width = wf >= static_cast<float>(std::numeric_limits<uint32_t>::max())
                             ? std::numeric_limits<uint32_t>::max()
                             : std::max(static_cast<uint32_t>(wf), 1u);
  raster::RasterCanvas canvas = raster::new_canvas(width, n);
  draw_mark(canvas, u);
  if (variant != 0) {
    fill(canvas, {scaled({{119, 0}, {121, 0}, {121, 84}, {119, 84}}, u)}, kGrey);
    draw_word(canvas, u);
  }
  return raster::canvas_to_rgba8(std::move(canvas));
}

bool brand_needs_rebuild(float made_for, float scale) { return !(std::fabs(scale - made_for) <= 0.01f); }

std::optional<BrandTextures> make_brand_textures(const ImageUploader& upload, float scale) {
  const float drawn = scale > kMaxBrandScale ? kMaxBrandScale : scale;
  const std::optional<ImageHandle> small = upload(rasterize_brand_mark(1, brand_pixels(26.0f * drawn)));
  if (!small) return std::nullopt;
  const std::optional<ImageHandle> large = upload(rasterize_brand_icon(brand_pixels(48.0f * drawn)));
  if (!large) return std::nullopt;
  return BrandTextures{*small, *large, scale};
}

}  // namespace orvl::ui
