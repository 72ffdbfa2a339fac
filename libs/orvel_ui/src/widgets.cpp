// The interactive widgets: button, tooltip and splitter.
#include <algorithm>
#include <cmath>

#include "orvel_ui/widgets.hpp"

namespace orvl::ui {

ButtonColors button_colors(const Theme& t, ButtonStyle style, float hover, bool enabled) {
  // A disabled button ignores style and hover and always takes the disabled fill and label.
  if (!enabled) return {t.fill_disabled, t.text_disabled};
  // Hover tints by at most 12 percent: at hover 1, Primary's fill moves 0.12 of the way toward
  // text_muted.
  const float v = std::clamp(0.12f * hover, 0.0f, 1.0f);
  switch (style) {
    case ButtonStyle::Primary: return {blend(t.primary, t.text_muted, v), t.on_primary};
    // Secondary uses half the hover instead, so at hover 1 its fill sits midway between control
    // and border.
    case ButtonStyle::Secondary: return {blend(t.control, t.border, std::clamp(0.5f * hover, 0.0f, 1.0f)), t.text};
    case ButtonStyle::Danger: return {blend(t.danger, t.bg, v), t.on_accent};
    // Ghost is transparent at rest and reaches the full control colour only at hover 1.
    case ButtonStyle::Ghost: return {with_alpha(t.control, hover), t.text};
    case ButtonStyle::Success: return {blend(t.success, t.bg, v), t.on_accent};
  }
  return {t.primary, t.on_primary};
}

namespace {
bool button_impl(Ui& ui, WidgetId i, Rect r, std::string_view label, std::optional<IconIndex> icon, ButtonStyle style,
                 bool enabled) {
  const float s = ui.scale;
  const bool hovered = is_hovered(ui, r);
  if (hovered) ui.cursor_request = enabled ? window::CursorIcon::Pointer : window::CursorIcon::NotAllowed;
  bool clicked = false;
  float hover_target = 0.0f, press_target = 0.0f;
  if (enabled && hovered) {
    hover_target = 1.0f;
    // The click comes from capture_pointer, while holds_pointer drives the press animation for as
    // long as this button holds the pointer.
    clicked = capture_pointer(ui, i, true);
    press_target = holds_pointer(ui, i) ? 1.0f : 0.0f;
  }
  const float hover = animate_id(ui, i, AnimChannel::Hover, hover_target, 14.0f);
  const float press = animate_id(ui, i, AnimChannel::Press, press_target, 30.0f);

  // Narrow windows press a little less, so small buttons do not look like they jump.
  const float k = ui.screen_size.x / s >= 640.0f ? 0.035f : 0.03f;
  // Hover grows the drawn rectangle about its centre and press shrinks it. On a wide window, hover
  // 1 and press 1 give f 0.975, so a 100 px button is drawn 97.5 px wide while hit testing still
  // uses r.
  const float f = 1.0f + 0.01f * hover - press * k;
  const float cx = r.x + r.w / 2.0f, cy = r.y + r.h / 2.0f;
  const Rect d{cx - f * r.w / 2.0f, cy - f * r.h / 2.0f, f * r.w, f * r.h};
  const ButtonColors colors = button_colors(ui.theme, style, hover, enabled);
  RectStyle body;
  body.color = colors.fill;
  // Capping the radius at half the drawn height turns short buttons into pills instead of letting
  // their corners overlap.
  body.radius = std::min(ui.theme.radius_md * s, d.h / 2.0f);
  draw_rect(ui, d, body);

  const bool small = r.h < 42.0f * s;
  const float p = std::min(0.2f * d.w, (small ? 10.0f : 16.0f) * s);
  const float c = icon ? (small ? 15.0f : 18.0f) * s : 0.0f;
  const float g = icon && !label.empty() ? (small ? 6.0f : 8.0f) * s : 0.0f;
  const TextStyle text_style{colors.label, small ? 13.5f : 16.0f, 500, FontFamily::Inter, false};
  // The label gets the width left after padding on both sides, the icon and the gap, never less
  // than zero; longer labels are ellipsized.
  MeasuredLine line = ellipsize_line(ui, label, text_style, std::max(0.0f, d.w - 2.0f * p - c - g));
  const float x0 = cx - (c + g + line.width) / 2.0f;
  if (icon) draw_icon(ui, {x0, cy - c / 2.0f, c, c}, *icon, colors.label);
  if (!line.key.text.empty())
    push_text(ui.draw_list, TextDraw{std::move(line.key), colors.label, d, {x0 + c + g, cy - line.height / 2.0f}});
  return clicked;
}

void tooltip_impl(Ui& ui, WidgetId i, Rect anchor, std::string_view text) {
  if (text.empty()) return;
  const float s = ui.scale;
  const bool hovered = is_hovered(ui, anchor);
  // The resting time is stored per widget in the animation table under its own channel. It
  // restarts at 0 when the pointer leaves or a pointer button is held.
  float& delay = ui.anim_values.try_emplace(AnimKey{i, static_cast<uint8_t>(AnimChannel::TooltipDelay)}, 0.0f);
  const bool resting = hovered && !ui.input.held;
  delay = resting ? delay + ui.dt : 0.0f;
  // The tooltip starts fading in after half a second of resting and fades out through the same
  // toggle ramp; while f is near 0 nothing is drawn.
  const bool wanted = resting && delay >= 0.5f;
  const float f = animate_toggle_id(ui, i, wanted);
  if (f <= 0.001f) return;

  const float W = ui.screen_size.x, H = ui.screen_size.y;
  const TextStyle style{ui.theme.text, 13.0f, 500, FontFamily::Inter, false};
  MeasuredLine line = ellipsize_line(ui, text, style, std::max(0.0f, std::max(0.0f, W - 16.0f * s) - 16.0f * s));
  const float w = line.width + 16.0f * s, h = line.height + 10.0f * s;
  // The left margin wins on a window too narrow for both.
  const float x = std::max(std::min(anchor.x + anchor.w / 2.0f - w / 2.0f, std::max(W - w - 8.0f * s, 8.0f * s)), 8.0f * s);
  const float below_y = anchor.y + anchor.h + 6.0f * s;
  // It is placed below the anchor unless it would cross the bottom margin, and above it otherwise.
  const bool below = below_y + h <= H - 8.0f * s;
  const float y0 = below ? below_y : anchor.y - 6.0f * s - h;
  const float y = y0 + (1.0f - f) * 4.0f * s * (below ? -1.0f : 1.0f);

  // Layer and opacity are restored afterwards so the caller's later drawing is unaffected.
  const uint64_t layer = ui.draw_list.layer;
  const float opacity = ui.draw_list.opacity;
  ui.draw_list.layer = kOverlayLayer;
  ui.draw_list.opacity = opacity * f;
  draw_panel(ui, {x, y, w, h}, ui.theme.radius_md * s, ui.theme.control);
  push_text(ui.draw_list, TextDraw{std::move(line.key), style.color, ui.content_rect, {x + 8.0f * s, y + 5.0f * s}});
  ui.draw_list.opacity = opacity;
  ui.draw_list.layer = layer;
}
}  // namespace

bool button(Ui& ui, std::string_view id, Rect r, std::string_view label, std::optional<IconIndex> icon,
            ButtonStyle style, bool enabled) {
  return button_impl(ui, widget_id(id), r, label, icon, style, enabled);
}

bool button_with_string_id(Ui& ui, std::string id, Rect r, std::string_view label, std::optional<IconIndex> icon,
                           ButtonStyle style, bool enabled) {
  return button_impl(ui, widget_id(id), r, label, icon, style, enabled);
}

void tooltip(Ui& ui, std::string_view id, Rect anchor, std::string_view text) {
  tooltip_impl(ui, widget_id(id), anchor, text);
}

void tooltip_with_string_id(Ui& ui, std::string id, Rect anchor, std::string_view text) {
  tooltip_impl(ui, widget_id(id), anchor, text);
}

bool splitter(Ui& ui, std::string_view id, Rect r, float px_per_unit, float& value, float min, float max) {
  const WidgetId i = widget_id(id);
  const float s = ui.scale;
  // The hit area reaches 4 px past each side so a thin divider is easy to grab.
  const bool hovered = is_hovered(ui, {r.x - 4.0f * s, r.y, r.w + 8.0f * s, r.h});
  const float hover = animate_id(ui, i, AnimChannel::Hover, hovered ? 1.0f : 0.0f, 14.0f);
  bool changed = false;
  if (ui.input.pressed && hovered) {
    ui.active = true;
    ui.active_id = i;
  } else if (is_dragging(ui, i) && px_per_unit > 1.0f) {
    const float dx = ui.input.pointer.x - ui.last_pointer.x;
    if (dx != 0.0f) {
      // Pointer movement since the last frame converts to units: value 0.5, dx 20 and px_per_unit
      // 400 give 0.55, which is then clamped to [min, max].
      const float v = std::clamp(value + dx / px_per_unit, min, max);
      // Moves no larger than kMinScale, including those cancelled by the clamp, report no change.
      if (std::fabs(v - value) > kMinScale) {
        value = v;
        changed = true;
      }
    }
  }
  if (hovered || is_dragging(ui, i)) ui.cursor_request = window::CursorIcon::EwResize;
  const float t = std::max(s, 1.0f);
  RectStyle line;
  // The line shows the full focus_ring colour in any frame where the value changed, and otherwise
  // follows hover.
  line.color = blend(ui.theme.border, ui.theme.focus_ring, std::clamp(std::max(hover, changed ? 1.0f : 0.0f), 0.0f, 1.0f));
  draw_rect(ui, {r.x + r.w / 2.0f - t / 2.0f, r.y, t, r.h}, line);
  return changed;
}

}  // namespace orvl::ui
