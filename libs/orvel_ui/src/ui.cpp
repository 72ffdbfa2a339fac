// The context, the frame cycle, layers and the clip stack.
#include "orvel_ui/ui.hpp"

#include <algorithm>
#include <cmath>

namespace orvl::ui {

std::vector<UvRect> build_icon_table(const IconAtlas& atlas) {
  std::vector<UvRect> uvs;
  uvs.reserve(kIconCount);
  for (std::size_t i = 0; i < kIconCount; ++i) uvs.push_back(icon_uv(atlas, static_cast<IconIndex>(i)));
  return uvs;
}

Ui new_ui(const IconAtlas& atlas, TextEngineOptions text_options) {
  Ui ui{.text_engine = new_text_engine(text_options), .draw_list = new_draw_list()};
  ui.icon_uvs = build_icon_table(atlas);
  ui.theme = dark_theme();
  return ui;
}

void begin_frame(Ui& ui, FrameInput input, float width, float height, float scale, float dt) {
  clear_draw_list(ui.draw_list);
  ++ui.text_engine.frame;
  ui.input = input;
  ui.screen_size = {width, height};
  ui.content_rect = {0, 0, width, height};
  // `!(scale > floor)` also catches NaN.
  ui.scale = scale > kMinScale ? scale : kMinScale;
  // A clock that jumps back or a broken measurement must not run animations backwards or poison them.
  ui.dt = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
  ui.hit_clip.reset();
  ui.clip_stack.clear();
  ui.in_modal = false;
  ui.saved_layer = 0;
  ui.scope = HitScope::Page;
}

void end_frame(Ui& ui) {
  ui.draw_list.layer = 0;
  ui.cursor_kind = ui.cursor_request;
  ui.cursor_request = window::CursorIcon::Default;
  if (ui.input.released) ui.active = false;
  ui.last_popup_rect = ui.popup_rect;
  ui.popup_rect.reset();
  ui.last_modal_rect = ui.modal_rect;
  ui.modal_rect.reset();
  ui.last_toast_rect = ui.toast_rect;
  ui.toast_rect.reset();
  ui.modal_active = ui.modal_drawn;
  ui.in_modal = false;
  ui.modal_drawn = false;
  ui.scope = HitScope::Page;
  ui.last_pointer = ui.input.pointer;
  evict_stale_layouts(ui.text_engine);
}

void set_layer(Ui& ui, uint64_t n) {
  ui.draw_list.layer = std::min<uint64_t>(n, kLayerCount - 1);
  ui.scope = HitScope::Page;
}

void reset_layer(Ui& ui) { set_layer(ui, 0); }

void push_clip(Ui& ui, Rect r) {
  DrawList& dl = ui.draw_list;
  ui.clip_stack.emplace_back(dl.clip_min, dl.clip_max);
  // fmax / fmin take the rectangle's value where the current clip holds a NaN.
  dl.clip_min = {std::fmax(dl.clip_min.x, r.x), std::fmax(dl.clip_min.y, r.y)};
  dl.clip_max = {std::fmin(dl.clip_max.x, r.x + r.w), std::fmin(dl.clip_max.y, r.y + r.h)};
}

void pop_clip(Ui& ui) {
  if (ui.clip_stack.empty()) return;
  ui.draw_list.clip_min = ui.clip_stack.back().first;
  ui.draw_list.clip_max = ui.clip_stack.back().second;
  ui.clip_stack.pop_back();
}

}  // namespace orvl::ui
