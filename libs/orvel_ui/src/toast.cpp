// The toast stack: pushing with de-duplication, and the per-frame layout, spring, swipe, countdown and drawing.
#include "orvel_ui/toast.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orvel_ui/widgets.hpp"

namespace orvl::ui {
namespace {

// The lowest slot no toast in the list uses; failing that, the lowest no live toast uses (a leaving toast
// no longer reacts, so sharing with it is harmless); failing that (eight live toasts pushed between two
// frames, before the cap trims them), the id's own residue.
uint64_t free_slot(const ToastList& list, uint64_t id) {
  std::array<bool, kToastSlots> any{}, live{};
  for (const Toast& t : list.toasts) {
    if (t.slot >= kToastSlots) continue;
    any[t.slot] = true;
    if (!t.dismissed) live[t.slot] = true;
  }
  for (std::size_t s = 0; s < kToastSlots; ++s)
    if (!any[s]) return s;
  for (std::size_t s = 0; s < kToastSlots; ++s)
    if (!live[s]) return s;
  return id % kToastSlots;
}

// The widget ids of a slot are reused by the next toast in it, so a toast that leaves while it holds the
// pointer ends the hold: otherwise its successor would be dragged or closed by a press it never took.
void dismiss(Ui& ui, Toast& t, WidgetId body, WidgetId close) {
  if (t.held && (holds_pointer(ui, body) || holds_pointer(ui, close))) ui.active = false;
  t.held = false;
  if (t.dismissed) return;
  t.dismissed = true;
  t.exit = 0.0f;
}

float cubic_out(float x) {
  const float r = 1.0f - std::clamp(x, 0.0f, 1.0f);
  return 1.0f - r * r * r;
}

Rect union_rect(const std::optional<Rect>& a, Rect b) {
  if (!a) return b;
  const float x0 = std::min(a->x, b.x), y0 = std::min(a->y, b.y);
  const float x1 = std::max(a->x + a->w, b.x + b.w), y1 = std::max(a->y + a->h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// "toast" or "toast_x" followed by the slot digit, without allocating.
std::string_view slot_id(std::array<char, 8>& buf, std::string_view prefix, uint64_t slot) {
  std::copy(prefix.begin(), prefix.end(), buf.begin());
  buf[prefix.size()] = static_cast<char>('0' + slot % 10);
  return {buf.data(), prefix.size() + 1};
}

struct SlotIds {
  WidgetId body;   // "toast" and the slot digit
  WidgetId close;  // "toast_x" and the slot digit
};
SlotIds slot_ids(uint64_t slot) {
  std::array<char, 8> body_buf{}, close_buf{};
  return {widget_id(slot_id(body_buf, "toast", slot)), widget_id(slot_id(close_buf, "toast_x", slot))};
}

}  // namespace

uint64_t push_toast(ToastList& list, std::string title, std::string message, Rgba accent) {
  const uint64_t id = list.next_id++;
  for (auto it = list.toasts.rbegin(); it != list.toasts.rend(); ++it) {
    if (it->dismissed) continue;
    if (it->title == title && it->message == message) {
      it->elapsed = 0.0f;
      return it->id;
    }
    break;  // only the newest live toast is merged with
  }
  Toast t;
  t.id = id;
  t.title = std::move(title);
  t.message = std::move(message);
  t.accent = accent;
  t.slot = free_slot(list, id);
  list.toasts.push_back(std::move(t));
  return id;
}

void prune_toasts(ToastList& list) {
  std::erase_if(list.toasts, [](const Toast& t) { return t.dismissed && t.exit >= 1.0f; });
}

uint32_t spring_steps(float dt) {
  if (!(dt > 0.0f)) return 1;
  const float n = std::ceil(240.0f * dt);
  return n >= static_cast<float>(kMaxSpringSteps) ? kMaxSpringSteps : std::max(static_cast<uint32_t>(n), 1u);
}

void draw_toasts(Ui& ui, ToastList& list, Rect area) {
  std::size_t live = 0;
  for (const Toast& t : list.toasts) live += t.dismissed ? 0 : 1;
  for (Toast& t : list.toasts) {
    if (live <= kMaxLiveToasts) break;
    if (!t.dismissed) {
      const SlotIds ids = slot_ids(t.slot);
      dismiss(ui, t, ids.body, ids.close);
      --live;
    }
  }
  prune_toasts(list);
  if (list.toasts.empty()) return;

  const float s = ui.scale, dt = ui.dt;
  const Theme& theme = ui.theme;
  float w = area.w - 32.0f * s;
  if (ui.screen_size.x / s >= 640.0f) w = std::min(w, 360.0f * s);
  const float t_h = 68.0f * s;
  const float x = area.x + area.w - 16.0f * s - w;
  float y_cursor = area.y + area.h - 16.0f * s;
  const uint64_t saved_layer = ui.draw_list.layer;
  const HitScope saved_scope = ui.scope;
  ui.draw_list.layer = kOverlayLayer;
  ui.scope = HitScope::Toasts;

  // Sub-steps of at most 1/240 s keep the stiff spring from overshooting; past one second of steps the
  // spring has long settled, so a longer frame only advances it by that second.
  const uint32_t n = spring_steps(dt);
  const float h = n == kMaxSpringSteps ? std::min(dt / static_cast<float>(n), 1.0f / 240.0f) : dt / static_cast<float>(n);
  std::optional<Rect> stack_area;
  std::array<uint32_t, kToastSlots> live_slots{};
  for (const Toast& t : list.toasts)
    if (!t.dismissed) ++live_slots[t.slot % kToastSlots];

  for (auto it = list.toasts.rbegin(); it != list.toasts.rend(); ++it) {
    Toast& t = *it;
    const bool was_live = !t.dismissed;
    const float ty = y_cursor - t_h;
    if (!t.dismissed) y_cursor = ty - 8.0f * s;
    if (!t.placed) {
      t.placed = true;
      t.spring_y = ty;
      t.spring_v = 0.0f;
    }
    for (uint32_t k = 0; k < n; ++k) {
      t.spring_v += (-300.0f * (t.spring_y - ty) - 35.0f * t.spring_v) * h;
      t.spring_y += t.spring_v * h;
    }
    t.enter = std::min(t.enter + dt / 0.24f, 1.0f);
    const float a = cubic_out(t.enter);
    const float e = std::clamp(t.exit, 0.0f, 1.0f);
    const float b = t.dismissed ? e * e * e : 0.0f;
    const Rect R{x + t.drag_x, t.spring_y + (1.0f - a) * 16.0f * s + b * 8.0f * s, w, t_h};
    stack_area = union_rect(stack_area, R);

    const auto [i, j] = slot_ids(t.slot);
    // A hold that ended (released, or taken by another widget) is no longer this toast's.
    if (t.held && !holds_pointer(ui, i) && !holds_pointer(ui, j)) t.held = false;
    bool hovered = false;
    if (!t.dismissed) {
      hovered = is_hovered(ui, R);
      if (ui.input.pressed && hovered) {
        ui.active = true;
        ui.active_id = i;
        t.held = true;
      } else if (t.held && is_dragging(ui, i)) {
        t.drag_x = std::max(t.drag_x + ui.input.pointer.x - ui.last_pointer.x, 0.0f);
      } else if (t.drag_x > 0.35f * w) {
        dismiss(ui, t, i, j);
        hovered = false;  // a leaving toast no longer reacts, also in the frame it was let go
      } else {
        t.drag_x *= std::exp(-18.75f * dt);
        if (t.drag_x < 0.5f) t.drag_x = 0.0f;
      }
    }

    const float saved_opacity = ui.draw_list.opacity;
    const float swiped = w > 0.0f ? std::clamp(t.drag_x / w, 0.0f, 1.0f) : 0.0f;
    const float toast_opacity = saved_opacity * std::clamp(a * (1.0f - b) * (1.0f - swiped), 0.0f, 1.0f);
    ui.draw_list.opacity = toast_opacity;
    draw_panel(ui, R, theme.radius_lg * s, theme.panel);
    RectStyle bar;
    bar.color = t.accent;
    bar.radius = 1.5f * s;
    draw_rect(ui, {R.x + 10.0f * s, R.y + 12.0f * s, 3.0f * s, std::max(t_h - 24.0f * s, 0.0f)}, bar);

    const float c = 28.0f * s;
    const Rect square{R.x + w - 10.0f * s - c, R.y + 8.0f * s, c, c};
    // A leaving toast that had to share its slot with a live one (more than eight pushed within the exit
    // time) only reads the shared animations, so that it cannot pull the live toast's close button around.
    // A toast let go in this very frame is not sharing with itself.
    const bool shares_slot = t.dismissed && live_slots[t.slot % kToastSlots] > (was_live ? 1u : 0u);
    const auto advance = [&](WidgetId id, AnimChannel ch, float target, float rate) {
      if (!shares_slot) return animate_id(ui, id, ch, target, rate);
      return anim_value(ui, id, static_cast<uint8_t>(ch)).value_or(0.0f);
    };
    const float reveal = advance(j, AnimChannel::Reveal, hovered ? 1.0f : 0.0f, 18.75f);
    if (reveal > 0.01f) {
      const float close_hover = advance(j, AnimChannel::Hover, is_hovered(ui, square) ? 1.0f : 0.0f, 14.0f);
      ui.draw_list.opacity = toast_opacity * reveal;
      if (close_hover > 0.01f) {
        RectStyle sq;
        sq.color = with_alpha(theme.control, close_hover);
        sq.radius = theme.radius_md * s;
        draw_rect(ui, square, sq);
      }
      const float icon = 14.0f * s;
      draw_icon(ui, {square.x + (c - icon) / 2.0f, square.y + (c - icon) / 2.0f, icon, icon}, icon::kClose,
                theme.text_muted);
      ui.draw_list.opacity = toast_opacity;
    }
    if (hovered && !t.dismissed && is_hovered(ui, square)) {
      ui.cursor_request = window::CursorIcon::Pointer;
      if (ui.input.pressed) t.held = true;
      if (capture_pointer(ui, j, true) && t.held) dismiss(ui, t, i, j);
    }

    const float left = R.x + 24.0f * s;
    const float limit = std::max(R.x + w - 10.0f * s - c - 4.0f * s - left, 0.0f);
    draw_ellipsized(ui, left, R.y + 12.0f * s, t.title, {theme.text, 15.0f, 500, FontFamily::Inter, false}, limit);
    draw_ellipsized(ui, left, R.y + 38.0f * s, t.message, {theme.text_muted, 14.0f, 400, FontFamily::Inter, false}, limit);

    if (!t.dismissed) {
      const bool paused = hovered || (t.held && is_dragging(ui, i));
      if (!paused) t.elapsed += dt;
      const float remaining = t.duration > 0.0f ? std::clamp(1.0f - t.elapsed / t.duration, 0.0f, 1.0f) : 0.0f;
      RectStyle line;
      line.color = with_alpha(t.accent, 0.5f);
      draw_rect(ui,
                {R.x + theme.radius_lg * s, R.y + t_h - 2.0f * std::max(s, 1.0f), (w - 2.0f * theme.radius_lg * s) * remaining,
                 std::max(s, 1.0f)},
                line);
      if (t.elapsed >= t.duration) dismiss(ui, t, i, j);
    }
    ui.draw_list.opacity = saved_opacity;
    if (t.dismissed) t.exit = std::min(t.exit + dt / 0.2f, 1.0f);
  }

  ui.draw_list.layer = std::min<uint64_t>(saved_layer, kLayerCount - 1);
  ui.scope = saved_scope;
  // The stack blocks what lies under it in the next frame, also while a popup is open.
  if (stack_area) ui.toast_rect = union_rect(ui.toast_rect, *stack_area);
}

}  // namespace orvl::ui
