/*
 * Computes the shape and the place of the mirrored window and applies them. The camera hole and
 * the corner size make its region, and placement_for decides between showing and hiding.
 * place_mirror_window sets that region before moving and showing the window.
 */
#include "mirror/embed.hpp"

#include <cmath>
#include <limits>

namespace orvl::mirror {
namespace {

// Where the front camera sits on the reference screen of 1080 x 2424 pixels, as fractions of its sides.
constexpr float kHoleLeft = 0.46296296f;     // 500 / 1080
constexpr float kHoleTop = 0.020627063f;     // 50 / 2424
constexpr float kHoleRight = 0.53425926f;    // 577 / 1080
constexpr float kHoleBottom = 0.05239274f;   // 127 / 2424

// float -> int32: nearest, halves away from zero; out of range saturates, NaN gives 0.
int32_t round_to_i32(float v) {
  // NaN is caught first because every comparison with it is false, so it would otherwise reach the
  // cast.
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  // 2147483648 is 2^31 and is exact in float, so any rounded value that passes both tests fits
  // int32 and the cast cannot overflow.
  if (r >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (r < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// For a width of 1080 and kHoleLeft: 1080 × 0.46296296 ≈ 500.0, which rounds to 500.
int32_t scaled(int32_t side, float fraction) { return round_to_i32(static_cast<float>(side) * fraction); }

// Window style of an embedded child: WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, replacing caption and frame.
constexpr uint32_t kEmbeddedStyle = winsys::kWsChild | winsys::kWsVisible | winsys::kWsClipSiblings;

}  // namespace

CameraHole camera_hole(int32_t width, int32_t height) {
  return {scaled(width, kHoleLeft), scaled(height, kHoleTop), scaled(width, kHoleRight), scaled(height, kHoleBottom)};
}

int32_t corner_ellipse_size(int32_t corner_radius) {
  // Doubling in 64 bits cannot overflow; a radius of 4 or less (also a negative one) gives 8, and
  // radius 12 gives 24.
  const int64_t d = 2 * static_cast<int64_t>(corner_radius);
  if (d < 9) return 8;
  return d > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(d);
}

winsys::Region mirror_region(int32_t width, int32_t height, int32_t corner_radius) {
  const int32_t d = corner_ellipse_size(corner_radius);
  const winsys::Region shape = winsys::Region::round_rect(1, 1, width, height, d, d);
  const CameraHole hole = camera_hole(width, height);
  return shape.subtract(winsys::Region::ellipse(hole.left, hole.top, hole.right, hole.bottom));
}

std::optional<ShownPlacement> placement_for(const EmbedRect& rect) {
  // A side of exactly 10 is still hidden; 11 is the smallest side that is shown.
  if (!rect.visible || rect.width <= 10 || rect.height <= 10) return std::nullopt;
  return ShownPlacement{rect.x, rect.y, rect.width, rect.height, rect.corner_radius};
}

WindowHandle find_mirror_window(std::string_view title, uint32_t owner_pid) {
  if (owner_pid == 0) return 0;
  for (WindowHandle w : winsys::find_windows(title))
    if (winsys::is_window_visible(w) && winsys::window_pid(w) == owner_pid) return w;
  return 0;
}

void embed_mirror_window(WindowHandle child, WindowHandle parent) {
  // The tool-window bit is added to the existing extended style, while the plain style is later
  // replaced outright, which drops the caption and frame.
  winsys::set_window_long(child, winsys::kGwlExStyle,
                          winsys::get_window_long(child, winsys::kGwlExStyle) | winsys::kWsExToolWindow);
  winsys::set_parent(child, parent);
  winsys::set_window_long(child, winsys::kGwlStyle, kEmbeddedStyle);
}

void place_mirror_window(WindowHandle window, const EmbedRect& rect) {
  const auto shown = placement_for(rect);
  if (!shown) {
    winsys::set_window_pos(window, 0, 0, 0, 0, 0, winsys::kSwpHideWindow | winsys::kSwpNoActivate);
    return;
  }
  // Built anew on every call, also when only the position changed.
  const winsys::Region region = mirror_region(shown->width, shown->height, shown->corner_radius);
  // The region is set before the move and show, so the window appears already in its phone shape.
  winsys::set_window_region(window, &region);
  winsys::set_window_pos(window, 0, shown->x, shown->y, shown->width, shown->height,
                         winsys::kSwpShowWindow | winsys::kSwpFrameChanged | winsys::kSwpNoActivate);
}

}  // namespace orvl::mirror
