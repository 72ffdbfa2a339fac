/*
 * Draws one phone-pane control button: a rounded rectangle whose fill and border blend toward
 * hover colours, then either a centred label or a small line glyph at the left with the label
 * centred in the width left over. draw_glyph builds each glyph from an icon, stroked paths,
 * outlined rectangles or an arc, all sized from the box's side. Only an enabled button registers a
 * click area; a disabled one keeps a default-constructed ClickArea.
 */
#include "screens/phone_button.hpp"

#include <algorithm>
#include <numbers>

#include <orvl_gpu/draw/draw_list.hpp>

#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

// The glyph drawn in box g (a square) at line width k.
void draw_glyph(ui::Ui& ui, PhoneGlyph glyph, Rect g, float k, Rgba c) {
  const float s = ui.scale, side = g.w;
  switch (glyph) {
    case PhoneGlyph::Back:
      ui::draw_icon(ui, g, icon::kUndo, c);
      break;
    case PhoneGlyph::Home: {
      // Maps shares of the box side to points; e.g. (0.5, 0.08) in a 12.5 px box is 6.25 px right
      // and 1 px down.
      const auto at = [&](float fx, float fy) { return Point{g.x + fx * side, g.y + fy * side}; };
      // The outline runs from the left eave to the peak, then to the right eave and down to both
      // floor corners; path_close joins the last corner back to the start.
      LinePath house = path_move_to({}, at(0.12f, 0.48f));
      for (const Point p : {at(0.5f, 0.08f), at(0.88f, 0.48f), at(0.88f, 0.92f), at(0.12f, 0.92f)})
        house = path_line_to(std::move(house), p);
      stroke_path(ui.draw_list, path_close(std::move(house)), k, c);
      break;
    }
    case PhoneGlyph::Recents: {
      const float q = 0.76f * side;
      // A centred square 0.76 of the side, with a transparent fill, so only its border of width k
      // shows.
      ui::draw_rect(ui, {g.x + (side - q) / 2.0f, g.y + (side - q) / 2.0f, q, q}, solid({0, 0, 0, 0}, 2.5f * s, c, k));
      break;
    }
    case PhoneGlyph::Power: {
      // A padlock: the body and its shackle, a half circle standing on the body's top edge.
      const float bw = 0.74f * side;
      // The body is the lower half of the box, raised by 0.05 of the side; its top edge is where
      // the shackle is centred.
      const Rect body{g.x + (side - bw) / 2.0f, g.y + side / 2.0f - 0.05f * side, bw, side / 2.0f};
      ui::draw_rect(ui, body, solid({0, 0, 0, 0}, 2 * s, c, k));
      // The radius is 0.28 of the body width, e.g. about 2.6 px in a 12.5 px box.
      push_arc(ui.draw_list, {g.x + side / 2.0f, body.y}, 0.28f * bw, std::numbers::pi_v<float>,
               std::numbers::pi_v<float>, k, c);
      break;
    }
    case PhoneGlyph::LabelOnly:
      break;
  }
}

}  // namespace

bool phone_control_button(ui::Ui& ui, std::string_view id, Rect r, std::string_view label, PhoneGlyph glyph,
                          bool enabled) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale;
  ui::ClickArea area;
  if (enabled) area = ui::clickable_area(ui, id, r);
  const float h = area.hover;
  // Full hover moves the fill 45% of the way to the border colour and the border 35% toward the
  // focus ring; a disabled button takes the panel colour.
  const Rgba fill = enabled ? ui::blend(t.control, t.border, std::clamp(0.45f * h, 0.0f, 1.0f)) : t.panel;
  ui::draw_rect(ui, r, solid(fill, 7 * s, ui::blend(t.border, t.focus_ring, std::clamp(0.35f * h, 0.0f, 1.0f)),
                             hairline(ui)));
  const Rgba c = enabled ? t.text : t.text_disabled;
  // In both layouts the label's top sits 7.5 px above the button's middle.
  const float label_y = r.y + r.h / 2.0f - 7.5f * s;

  if (glyph == PhoneGlyph::LabelOnly) {
    const ui::TextStyle style = text_style(c, 11.5f, 500);
    const float width = ui::measure_text(ui, label, style);
    // A label that fits is centred. A wider one starts 4 px in and is cut to the button width less
    // 6 px.
    ui::draw_ellipsized(ui, r.x + std::max((r.w - width) / 2.0f, 4 * s), label_y, label, style, r.w - 6 * s);
    return area.clicked;
  }
  const float g = 12.5f * s;
  const Rect box{r.x + 8 * s, r.y + r.h / 2.0f - g / 2.0f, g, g};
  // The stroke is 1.5 px at scale but never thinner than 1.2, so glyphs stay visible at small
  // scales.
  draw_glyph(ui, glyph, box, std::max(1.5f * s, 1.2f), c);
  const float lx = box.x + g + 3 * s;
  // The label gets the width right of the glyph less a 4 px margin, clamped at 0 for very narrow
  // buttons.
  const float lw = std::max(r.x + r.w - lx - 4 * s, 0.0f);
  const ui::TextStyle style = text_style(c, 12, 500);
  const float width = ui::measure_text(ui, label, style);
  ui::draw_ellipsized(ui, lx + std::max((lw - width) / 2.0f, 0.0f), label_y, label, style, lw);
  return area.clicked;
}

}  // namespace orvl::screens
