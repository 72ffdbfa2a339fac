/*
 * Builds the demo's draw list from a layout fixed in 960 x 640 scene units and scaled uniformly to
 * the window, and paints the picture the scene shows as an image. Scene bundles the draw list, the
 * text engine and the scale, so each helper scales lengths and text sizes by the same factor.
 * build_demo_scene clears the list, then fills layers 0, 1 and 2 in turn by setting list.layer
 * before each group, since pushes land on the current layer. demo_picture is independent: it
 * rasterises on the CPU and returns pixels the caller uploads, whose handle index comes back as
 * `picture`.
 */
#include "demo_scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <orvl_gpu/raster/canvas.hpp>

namespace orvl::demo {

namespace {

constexpr Rgba kInk{0.93f, 0.95f, 0.98f, 1};
constexpr Rgba kMuted{0.62f, 0.67f, 0.76f, 1};
constexpr Rgba kAccent{0.36f, 0.62f, 1.0f, 1};
constexpr Rgba kWarm{1.0f, 0.62f, 0.30f, 1};

struct Scene {
  DrawList& list;
  TextEngine& text;
  float s;  // scale from scene units to pixels

  // Converts a scene-unit box to pixels; with s = 2, (24, 24, 440, 150) becomes (48, 48, 880,
  // 300).
  Rect r(float x, float y, float w, float h) const { return {x * s, y * s, w * s, h * s}; }

  // rc is already in pixels, while radius, border width and softness are scene units scaled here;
  // the default border width 0 means no border and soft 0 a sharp edge.
  void rect(Rect rc, Rgba fill, float radius, Rgba border = {}, float border_width = 0, float soft = 0) {
    RectIn in;
    in.rect = rc;
    in.fill = fill;
    in.border = border;
    in.params = {radius * s, border_width * s, soft * s, 0};
    in.bounds = kNoClip;
    push_rect(list, in);
  }

  // angle_or_time goes into grad.y unscaled because it is an angle in radians or a wave time, not
  // a length; intensity only matters for the wave code.
  void gradient(Rect rc, Rgba from, Rgba to, float code, float angle_or_time, float radius, float intensity = 0) {
    RectIn in;
    in.rect = rc;
    in.fill = from;
    in.fill2 = to;
    in.params = {radius * s, 0, 0, 0};
    in.grad = {code, angle_or_time, intensity, 0};
    in.bounds = kNoClip;
    push_rect(list, in);
  }

  void label(const std::string& t, float x, float y, float size, uint16_t weight, FontFamily family, Rgba color,
             bool italic = false, float wrap = 0, std::span<const StyledSpan> spans = {}) {
    // Size and wrap width are scaled like the shapes; a wrap of 0 turns wrapping off.
    LayoutKey key = layout_text(text, t, size * s, weight, family, italic, wrap > 0, wrap * s, spans);
    // The clip box starts at the window origin and is 1e6 pixels wide and high, so it leaves the
    // demo's texts uncut; the key is moved into the list, which owns its copy.
    push_text(list, {std::move(key), color, {0, 0, 1e6f, 1e6f}, {x * s, y * s}});
  }
};

}  // namespace

image::Rgba8Image demo_picture(uint32_t side) {
  using namespace raster;
  RasterCanvas c = new_canvas(side, side);
  const auto f = static_cast<float>(side);
  // Every coordinate is a fraction of the side, so the picture scales with it; for side 192 this
  // corner radius is 38.4.
  const Contour bg = rounded_rect_outline(0, 0, f, f, f * 0.2f);
  fill_contours(c, {&bg, 1}, {0.12f, 0.16f, 0.28f, 1}, false);
  // A ring: two outlines in one call under the even-odd rule.
  const Contour ring[2] = {rounded_rect_outline(f * 0.14f, f * 0.14f, f * 0.72f, f * 0.72f, f * 0.36f),
                           rounded_rect_outline(f * 0.26f, f * 0.26f, f * 0.48f, f * 0.48f, f * 0.24f)};
  // Under the even-odd rule (true) the inner outline cuts a hole, leaving a band 0.12 of the side
  // wide.
  fill_contours(c, ring, {0.36f, 0.62f, 1.0f, 1}, true);
  // A five-pointed star drawn as one self-crossing contour: filled whole under non-zero winding.
  Contour star;
  for (int i = 0; i < 5; ++i) {
    // Stepping 4 pi / 5 (144 degrees) visits every second pentagon vertex, so the five points in
    // order trace a pentagram; starting at -pi / 2 puts the first point at the top.
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    star.push_back({static_cast<float>(f * (0.5 + 0.2 * std::cos(a))), static_cast<float>(f * (0.5 + 0.2 * std::sin(a)))});
  }
  fill_contours(c, {&star, 1}, {1.0f, 0.62f, 0.30f, 0.95f}, false);
  return canvas_to_rgba8(std::move(c));
}

void build_demo_scene(DrawList& list, TextEngine& text, const IconAtlas& atlas, uint32_t picture, float width,
                      float height, float time) {
  clear_draw_list(list);
  // The smaller ratio keeps the whole scene inside the window: 1920 x 1080 gives min(2, 1.6875) =
  // 1.6875. The 0.01 floor keeps the scale positive for a zero-sized window.
  const float s = std::max(0.01f, std::min(width / kSceneWidth, height / kSceneHeight));
  Scene sc{list, text, s};

  // Layer 0: the page.
  list.layer = 0;
  // The backdrop uses the raw window size, not sc.r, so it covers the window at any aspect ratio.
  sc.gradient({0, 0, width, height}, {0.07f, 0.08f, 0.12f, 1}, {0.13f, 0.09f, 0.20f, 1}, kFillLinear, 0.6f, 0);
  sc.gradient(sc.r(24, 24, 440, 150), {0.05f, 0.07f, 0.12f, 1}, {}, kFillWave, time, 18, 1.0f);
  sc.label("ORVL renderer", 44, 44, 30, 600, FontFamily::Inter, kInk);
  sc.label("every primitive in one frame", 46, 86, 15, 500, FontFamily::Inter, kMuted, true);

  // A radius of 75, half the 150 side, makes the square a circle; the end colour's alpha 0 fades
  // it out at the edge.
  sc.gradient(sc.r(488, 24, 150, 150), {1, 0.85f, 0.4f, 1}, {0.9f, 0.2f, 0.5f, 0}, kFillRadial, 0, 75);

  IconIn img;
  img.rect = sc.r(662, 24, 150, 150);
  img.uv = {0, 0, 1, 1};
  img.tint = {1, 1, 1, 1};
  // For an image params.x is the corner radius; the full uv and white tint show the picture
  // unchanged, and an index the renderer does not know is skipped.
  img.params = {24 * s, 0, 0, 0};
  img.bounds = kNoClip;
  push_image(list, picture, img);
  sc.gradient(sc.r(836, 24, 100, 150), kAccent, kWarm, kFillLinear, std::numbers::pi_v<float> / 2, 12);

  // A card with a shadow, a border and wrapped text in two families.
  sc.rect(sc.r(24, 204, 440, 196), {0, 0, 0, 0.55f}, 16, {}, 0, 24);
  // The shadow before this is the same card moved 4 units down with softness 24, so it shows as a
  // soft edge below.
  sc.rect(sc.r(24, 200, 440, 196), {0.11f, 0.13f, 0.19f, 1}, 16, {0.30f, 0.36f, 0.50f, 1}, 1.5f);
  // Wrapping at 400 units keeps 20 units of margin on each side inside the 440-unit card.
  sc.label("Noto Sans, wrapped: the quick brown fox jumps over the lazy dog, twice, so that the line breaks.",
           44, 220, 15, 400, FontFamily::NotoSans, kInk, false, 400);
  sc.label("FiraMono: let x = render_frame(r);", 44, 290, 14, 500, FontFamily::FiraMono, kAccent);
  const std::string spanned = "Spans colour words on their own.";
  // 0 to 5 and 13 to 18 are the offsets of "Spans" and "words" in the string.
  const StyledSpan spans[] = {{0, 5, 0, 600, FontFamily::Inter, std::array<uint8_t, 4>{255, 158, 77, 255}, 0},
                              {13, 18, 0, 400, FontFamily::Inter, std::array<uint8_t, 4>{120, 200, 255, 255}, 1}};
  sc.label(spanned, 44, 322, 17, 400, FontFamily::Inter, kInk, false, 0, spans);
  // A border-only chip and a pill.
  sc.rect(sc.r(44, 356, 120, 28), {0, 0, 0, 0}, 8, kAccent, 2);
  sc.label("Border", 80, 361, 14, 500, FontFamily::Inter, kAccent);
  // A radius of 14, half the 28 height, rounds the ends into semicircles.
  sc.rect(sc.r(180, 356, 120, 28), kAccent, 14);
  sc.label("Pill", 222, 361, 14, 600, FontFamily::Inter, {0.05f, 0.07f, 0.12f, 1});

  // Strokes and arcs.
  LinePath zig;
  // The path functions take and return the path by value, so each call moves it in and assigns the
  // result back.
  zig = path_move_to(std::move(zig), {500 * s, 260 * s});
  for (int i = 1; i <= 6; ++i)
    zig = path_line_to(std::move(zig), {(500 + 28.0f * static_cast<float>(i)) * s, (i % 2 ? 220.0f : 260.0f) * s});
  stroke_path(list, zig, 4 * s, kWarm);
  LinePath tri;
  tri = path_move_to(std::move(tri), {510 * s, 300 * s});
  tri = path_line_to(std::move(tri), {570 * s, 300 * s});
  tri = path_line_to(std::move(tri), {540 * s, 350 * s});
  // Closing adds the segment back to the first point, completing the triangle.
  tri = path_close(std::move(tri));
  stroke_path(list, tri, 2.5f * s, kAccent);
  LinePath dot;
  dot = path_move_to(std::move(dot), {600 * s, 325 * s});
  // A lone point is stroked as a dot 12 units wide.
  stroke_path(list, dot, 12 * s, kInk);
  push_arc(list, {700 * s, 290 * s}, 44 * s, 0, 2 * std::numbers::pi_v<float>, 8 * s, {1, 1, 1, 0.12f});
  // Over the faint full circle, starting at -pi / 2 (the top, since positive angles turn toward
  // +y) and sweeping 4.2 rad, about two thirds of the ring clockwise.
  push_arc(list, {700 * s, 290 * s}, 44 * s, -std::numbers::pi_v<float> / 2, 4.2f, 8 * s, kAccent);
  // A negative sweep runs counter-clockwise on screen.
  push_arc(list, {830 * s, 290 * s}, 36 * s, 0, -2.5f, 5 * s, kWarm);

  // All 46 icons, tinted, one rotated.
  for (uint32_t i = 0; i < kIconCount; ++i) {
    // Sixteen icons per row at a 40-unit pitch: icon 20 sits at column 4, row 1, so at (184, 460).
    const float col = static_cast<float>(i % 16), row = static_cast<float>(i / 16);
    IconIn icon;
    icon.rect = sc.r(24 + col * 40, 420 + row * 40, 28, 28);
    icon.uv = icon_uv(atlas, static_cast<IconIndex>(i));
    icon.tint = i % 3 == 0 ? kAccent : (i % 3 == 1 ? kInk : kWarm);
    // Only the settings icon gets a rotation of 0.4 rad about its centre.
    icon.params = {i == icon::kSettings ? 0.4f : 0.0f, 0, 0, 0};
    icon.bounds = kNoClip;
    push_icon(list, icon);
  }
  sc.label("46 icons at 28 px", 24, 548, 13, 400, FontFamily::Inter, kMuted);

  // Layer 1: a frosted panel over the page.
  list.layer = 1;
  RectIn frost;
  frost.rect = sc.r(560, 380, 360, 200);
  // For a blur window only the fill alpha counts, as the share of blurred backdrop.
  frost.fill = {0, 0, 0, 0.95f};
  frost.params = {22 * s, 0, 0, 0};
  frost.bounds = kNoClip;
  sc.rect(sc.r(560, 386, 360, 200), {0, 0, 0, 0.45f}, 22, {}, 0, 30);
  // A blur window is ignored on layer 0, which is why this panel sits on layer 1.
  push_blur_window(list, frost);
  // The translucent tint and hairline border are drawn over the blurred area using the blur's
  // pixel rect directly.
  sc.rect(frost.rect, {0.16f, 0.19f, 0.28f, 0.45f}, 22, {1, 1, 1, 0.18f}, 1);
  sc.label("Frosted panel", 584, 400, 20, 600, FontFamily::Inter, kInk);
  sc.label("A blur window on layer 1 shows the page below it, blurred.", 584, 436, 14, 400, FontFamily::Inter,
           kMuted, false, 310);
  IconIn bell;
  bell.rect = sc.r(872, 398, 28, 28);
  bell.uv = icon_uv(atlas, icon::kBell);
  bell.tint = kWarm;
  bell.bounds = kNoClip;
  push_icon(list, bell);

  // Layer 2: a tooltip.
  list.layer = 2;
  // Layer 2 is drawn over layers 0 and 1, so the tooltip covers the frosted panel where they
  // overlap.
  sc.rect(sc.r(640, 540, 200, 34), {0.96f, 0.97f, 1.0f, 0.96f}, 8, {}, 0);
  sc.label("Tooltip on layer 2", 656, 547, 14, 500, FontFamily::Inter, {0.08f, 0.09f, 0.13f, 1});
}

}  // namespace orvl::demo
