// Wheel-scrolled areas: the offset kept between frames, the limit measured one frame late, the thumb.
#include <algorithm>
#include <cmath>

#include "orvel_ui/ui.hpp"
#include "orvel_ui/widgets.hpp"

namespace orvl::ui {
namespace {
// Clamps to 0..hi; a NaN offset falls back to 0 so one bad wheel value cannot stick.
float clamp_offset(float v, float hi) {
  if (!(v > 0.0f)) return 0.0f;
  return std::min(v, hi);
}
}  // namespace

float begin_scroll_area(Ui& ui, std::string_view id, Rect viewport) {
  bool hovered = contains(viewport, ui.input.pointer);
  if (ui.last_modal_rect && ui.modal_active && !ui.in_modal) hovered = false;
  const WidgetId wid = widget_id(id);
  ScrollState& s = ui.scroll_states.try_emplace(wid, ScrollState{wid, 0, 0, {}}).first->second;
  s.viewport = viewport;
  if (hovered && ui.input.wheel_y != 0.0f) s.offset = clamp_offset(s.offset + ui.input.wheel_y, s.max_offset);
  s.offset = clamp_offset(s.offset, s.max_offset);
  ui.hit_clip = viewport;
  push_clip(ui, viewport);
  return s.offset;
}

std::optional<Rect> scrollbar_thumb(Rect viewport, float content_height, float offset, float max_offset,
                                    float scale) {
  if (!(max_offset > 1.0f && content_height > 0.0f && viewport.h > 24.0f)) return std::nullopt;
  const float m = 4.0f * scale;
  const float track = std::max(viewport.h - 2.0f * m, 16.0f);
  const float length = std::min(track, std::max(24.0f * scale, viewport.h / content_height * track));
  const float along = std::clamp(offset / max_offset, 0.0f, 1.0f);
  return Rect{viewport.x + viewport.w - 2.0f * m, viewport.y + m + (track - length) * along, m, length};
}

void end_scroll_area(Ui& ui, std::string_view id, float content_end) {
  const auto it = ui.scroll_states.find(widget_id(id));
  if (it != ui.scroll_states.end()) {
    ScrollState& s = it->second;
    const float content_height = content_end - s.viewport.y + s.offset;
    // A NaN content end gives no scroll range rather than a NaN limit.
    s.max_offset = content_height - s.viewport.h > 0.0f ? content_height - s.viewport.h : 0.0f;
    s.offset = clamp_offset(s.offset, s.max_offset);
    if (const std::optional<Rect> thumb = scrollbar_thumb(s.viewport, content_height, s.offset, s.max_offset, ui.scale)) {
      RectStyle style;
      style.color = with_alpha(ui.theme.text_dim, 0.45f);
      style.radius = thumb->w / 2.0f;
      draw_rect(ui, *thumb, style);
    }
  }
  ui.hit_clip.reset();
  pop_clip(ui);
}

}  // namespace orvl::ui
