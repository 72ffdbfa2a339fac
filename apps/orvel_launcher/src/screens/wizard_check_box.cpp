// The wizard's option check box.
#include <algorithm>

#include <orvel_ui/widgets.hpp>

#include "screens/setup_wizard.hpp"

namespace orvl::screens {

bool wizard_check_box(ui::Ui& ui, std::string_view id, Rect r, bool& value, std::string_view label) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = std::max(s, 1.0f);
  // The click is applied before drawing, so the box shows its new value in the same frame.
  const ui::ClickArea area = ui::clickable_area(ui, id, r);
  if (area.clicked) value = !value;

  // An 18 px box centred vertically in r.
  const Rect box{r.x, r.y + r.h / 2 - 9 * s, 18 * s, 18 * s};
  ui::RectStyle style;
  style.radius = 5 * s;
  style.border_width = l;
  if (value) {
    style.color = t.primary;
    style.border_color = t.primary;
  } else {
    // Unchecked, the fill moves toward the control colour with the hover value, and the border
    // reaches halfway to the focus ring at full hover.
    style.color = ui::blend(t.surface, t.control, area.hover);
    style.border_color = ui::blend(t.border, t.focus_ring, std::clamp(area.hover / 2, 0.0f, 1.0f));
  }
  ui::draw_rect(ui, box, style);
  // The check is drawn in the background colour over the primary fill.
  if (value) ui::draw_icon(ui, {box.x + 3 * s, box.y + 3 * s, 12 * s, 12 * s}, icon::kCheck, t.bg);
  ui::draw_ellipsized(ui, r.x + 28 * s, r.y + r.h / 2 - 8 * s, label, {t.text, 12.5f, 500},
                      std::max(r.w - 28 * s, 0.0f));
  return area.clicked;
}

}  // namespace orvl::screens
