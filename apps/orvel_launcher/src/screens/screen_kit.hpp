#pragma once
// Small measures every screen uses: the hairline width, the hover value of a region that only reacts to
// hovering, the colour ramps toward the focus ring, and the page's text styles by their size and weight.

#include <algorithm>
#include <string_view>

#include <orvel_ui/theme.hpp>
#include <orvel_ui/ui.hpp>
#include <orvel_ui/widgets.hpp>

namespace orvl::screens {

// Hover values settle at this rate per second.
inline constexpr float kHoverRate = 14.0f;

// One physical pixel at least: a line thinner than that would fade out on a low-density screen.
inline float hairline(const ui::Ui& ui) { return std::max(ui.scale, 1.0f); }

// The Hover channel of id toward 1 while r is hovered, else 0, clamped to 0..1; for regions that react to
// the pointer without being clickable (a card's hover highlight).
inline float hover_value(ui::Ui& ui, std::string_view id, Rect r) {
  const float v = ui::animate(ui, id, ui::AnimChannel::Hover, ui::is_hovered(ui, r) ? 1.0f : 0.0f, kHoverRate);
  return std::clamp(v, 0.0f, 1.0f);
}

// A border that warms toward the focus ring with the hover value h: the colour moves all the way, the alpha
// from the border's own to `focus_alpha`.
inline Rgba hover_border(const ui::Theme& t, float h, float focus_alpha) {
  return ui::blend(t.border, ui::with_alpha(t.focus_ring, focus_alpha), h);
}

inline ui::TextStyle text_style(Rgba color, float size, uint16_t weight,
                                FontFamily family = FontFamily::Inter) {
  return ui::TextStyle{color, size, weight, family, false};
}

// A rectangle with a solid fill and an optional border.
inline ui::RectStyle solid(Rgba fill, float radius, Rgba border = {}, float border_width = 0) {
  return ui::RectStyle{ui::Fill::solid(), fill, radius, border, border_width, 0};
}

// r shrunk by d on every side, never to a negative size.
inline Rect inset(Rect r, float d) {
  return {r.x + d, r.y + d, std::max(r.w - 2 * d, 0.0f), std::max(r.h - 2 * d, 0.0f)};
}

// A layer keeps its rectangles under its pictures whatever order they are drawn in, so a shape that must
// lie on a picture of the page (the menu button on a card's banner, the status dot on the phone picture)
// is drawn one layer up while this lives. An open menu is drawn later on that layer and still covers it.
class OverPagePictures {
 public:
  explicit OverPagePictures(ui::Ui& ui) : ui_(ui) { ui::set_layer(ui_, ui::kPopupLayer); }
  ~OverPagePictures() { ui::set_layer(ui_, ui::kPageLayer); }
  OverPagePictures(const OverPagePictures&) = delete;
  OverPagePictures& operator=(const OverPagePictures&) = delete;

 private:
  ui::Ui& ui_;
};

}  // namespace orvl::screens
