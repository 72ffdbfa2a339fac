// Hit-testing, the pointer-capture rule, and the popup and modal scopes that restrict both.
#include <algorithm>
#include <cmath>

#include "orvel_ui/ui.hpp"
#include "orvel_ui/widgets.hpp"

namespace orvl::ui {

bool is_hovered(const Ui& ui, Rect r) {
  const Point p = ui.input.pointer;
  if (!contains(r, p)) return false;
  if (ui.hit_clip && !contains(*ui.hit_clip, p)) return false;
  const Point c{r.x + r.w / 2, r.y + r.h / 2};
  if (ui.last_modal_rect) {
    // While a modal was up in the last frame only widgets of a modal scope answer, and only inside it.
    if (ui.modal_active && !ui.in_modal) return false;
    if (!contains(*ui.last_modal_rect, c)) return false;
  }
  // Overlays of the last frame, topmost first. Membership is decided by the scope a widget is built in,
  // not by where its centre lies: a page button wholly covered by a popup must not answer through it.
  if (ui.last_toast_rect && contains(*ui.last_toast_rect, p))
    return ui.scope == HitScope::Toasts && contains(*ui.last_toast_rect, c);
  if (ui.last_popup_rect && contains(*ui.last_popup_rect, p)) {
    // Toasts and dialogs are drawn above popups: a menu left open under a dialog must not deaden its buttons.
    if (ui.scope == HitScope::Toasts || ui.in_modal) return true;
    return ui.scope == HitScope::Popup && contains(*ui.last_popup_rect, c);
  }
  return true;
}

bool capture_pointer(Ui& ui, WidgetId id, bool hovered) {
  if (!hovered) return false;
  if (ui.input.pressed) {
    ui.active = true;
    ui.active_id = id;
  }
  return ui.input.released && ui.active && ui.active_id == id;
}

void begin_modal(Ui& ui, Rect dialog) {
  ui.saved_layer = ui.draw_list.layer;
  ui.in_modal = true;
  ui.modal_drawn = true;
  ui.modal_active = true;
  ui.last_modal_rect = dialog;
  ui.draw_list.layer = std::min<uint64_t>(std::max(ui.draw_list.layer, kModalLayer), kLayerCount - 1);
  RectIn scrim;
  scrim.rect = ui.content_rect;
  scrim.fill = with_alpha(ui.theme.bg, 0.72f);
  scrim.fill2 = scrim.fill;
  scrim.bounds = kNoClip;
  push_rect(ui.draw_list, scrim);
  ui.modal_rect = dialog;
  draw_panel(ui, dialog, ui.theme.radius_lg * ui.scale, ui.theme.panel);
}

void end_modal(Ui& ui) {
  ui.in_modal = false;
  ui.draw_list.layer = std::min<uint64_t>(ui.saved_layer, kLayerCount - 1);
}

void begin_popup(Ui& ui, Rect r) {
  ui.draw_list.layer = kPopupLayer;
  ui.scope = HitScope::Popup;
  ui.popup_rect = r;
  draw_panel(ui, r, ui.theme.radius_lg * ui.scale, ui.theme.panel);
}

bool pressed_outside(const Ui& ui, std::span<const Rect> rects) {
  if (!ui.input.pressed) return false;
  for (const Rect& r : rects)
    if (contains(r, ui.input.pointer)) return false;
  return true;
}

}  // namespace orvl::ui
