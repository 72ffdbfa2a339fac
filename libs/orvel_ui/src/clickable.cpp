// The clickable area that screens build their own controls on.
#include <algorithm>

#include "orvel_ui/widgets.hpp"

namespace orvl::ui {

ClickArea clickable_area(Ui& ui, WidgetId id, Rect r, float hover_rate) {
  ClickArea a;
  a.hovered = is_hovered(ui, r);
  if (a.hovered) ui.cursor_request = window::CursorIcon::Pointer;
  a.clicked = capture_pointer(ui, id, a.hovered);
  a.pressed = is_dragging(ui, id);
  a.hover = std::clamp(animate_id(ui, id, AnimChannel::Hover, a.hovered ? 1.0f : 0.0f, hover_rate), 0.0f, 1.0f);
  return a;
}

}  // namespace orvl::ui
