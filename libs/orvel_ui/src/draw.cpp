// Drawing primitives: rectangles, icons, images, blur windows, panels and progress bars.
#include <algorithm>
#include <cmath>

#include "orvel_ui/widgets.hpp"

namespace orvl::ui {

void draw_rect(Ui& ui, Rect r, const RectStyle& style) {
  RectIn in;
  in.rect = r;
  in.fill = style.color;
  in.border = style.border_color;
  // A border width of zero, below zero or NaN keeps the border colour but makes it fully
  // transparent, so no border shows.
  if (!(style.border_width > 0.0f)) in.border.a = 0.0f;
  in.params = {style.radius, style.border_width, style.softness, 0.0f};
  in.bounds = kNoClip;
  switch (style.fill.kind) {
    case FillKind::Linear:
      in.fill2 = style.fill.color2;
      in.grad = {kFillLinear, style.fill.angle, 0.0f, 0.0f};
      break;
    case FillKind::Radial:
      in.fill2 = style.fill.color2;
      in.grad = {kFillRadial, 0.0f, 0.0f, 0.0f};
      break;
    // Hero gives both fill colours the style colour; time and intensity drive the wave field.
    case FillKind::Hero:
      in.fill2 = style.color;
      in.grad = {kFillWave, style.fill.time, style.fill.intensity, 0.0f};
      break;
    case FillKind::Solid:
      in.fill2 = style.color;
      in.grad = {kFillFlat, 0.0f, 0.0f, 0.0f};
      break;
  }
  push_rect(ui.draw_list, in);
}

void draw_icon(Ui& ui, Rect r, IconIndex icon, Rgba tint) {
  // An index past the table draws nothing rather than reading outside it.
  if (icon >= ui.icon_uvs.size()) return;
  push_icon(ui.draw_list, IconIn{r, ui.icon_uvs[icon], tint, {}, kNoClip});
}

void draw_image(Ui& ui, Rect r, ImageHandle image, ImageFit fit, float radius) {
  // m is the image's aspect ratio, with a zero height counted as 1; q is the rectangle's, with its
  // height at least 1. For a 200×100 image in a 100×100 rectangle, m = 2 and q = 1: Contain draws
  // a 100×50 quad 25 pixels down, and Cover samples u from 0.25 to 0.75.
  const float m = static_cast<float>(image.width) / static_cast<float>(image.height == 0 ? 1u : image.height);
  const float q = r.w / std::max(r.h, 1.0f);
  Rect quad = r;
  UvRect uv{0, 0, 1, 1};
  switch (fit) {
    case ImageFit::Stretch:
      break;
    case ImageFit::Contain: {
      const float w = m > q ? r.w : r.h * m;
      const float h = m > q ? r.w / m : r.h;
      quad = {r.x + (r.w - w) / 2.0f, r.y + (r.h - h) / 2.0f, w, h};
      break;
    }
    case ImageFit::Cover:
      if (m > q) uv = {(1.0f - q / m) / 2.0f, 0.0f, (1.0f + q / m) / 2.0f, 1.0f};
      else uv = {0.0f, (1.0f - m / q) / 2.0f, 1.0f, (1.0f + m / q) / 2.0f};
      break;
  }
  // The radius is scaled from logical to physical pixels here, and the white tint leaves the
  // image's colours unchanged.
  push_image(ui.draw_list, image.index, IconIn{quad, uv, {1, 1, 1, 1}, {radius * ui.scale, 0, 0, 0}, kNoClip});
}

void draw_backdrop_blur(Ui& ui, Rect r, float radius) {
  RectIn in;
  in.rect = r;
  in.fill = {0, 0, 0, 1};
  in.fill2 = {0, 0, 0, 1};
  in.params = {radius, 0, 0, 0};
  in.bounds = kNoClip;
  push_blur_window(ui.draw_list, in);
}

namespace {
void push_flat(Ui& ui, Rect r, Rgba color, Vec4 params, Rgba border = {}) {
  RectIn in;
  in.rect = r;
  in.fill = color;
  in.fill2 = color;
  in.border = border;
  in.params = params;
  in.bounds = kNoClip;
  push_rect(ui.draw_list, in);
}
}  // namespace

void draw_panel(Ui& ui, Rect r, float radius, Rgba color) {
  const float s = ui.scale;
  // The soft shadow sits 8 logical pixels down with 24 of softness, and the tight one sits 2 down
  // with 6.
  push_flat(ui, {r.x, r.y + 8.0f * s, r.w, r.h}, {0, 0, 0, 0.45f}, {radius, 0, 24.0f * s, 0});
  push_flat(ui, {r.x, r.y + 2.0f * s, r.w, r.h}, {0, 0, 0, 0.3f}, {radius, 0, 6.0f * s, 0});
  // Above the page layer, the panel blurs what lies behind it and drops to 80% alpha so the blur
  // shows through.
  if (ui.draw_list.layer != 0) {
    draw_backdrop_blur(ui, r, radius);
    color.a *= 0.8f;
  }
  // The hairline border is one logical pixel wide, never less than one physical pixel.
  push_flat(ui, r, color, {radius, std::max(s, 1.0f), 0, 0}, ui.theme.border);
}

void draw_progress_bar(Ui& ui, Rect r, float fraction, Rgba color) {
  push_flat(ui, r, ui.theme.border, {r.h / 2.0f, 0, 0, 0});
  if (!(fraction > 0.0f)) return;  // also a NaN fraction: the track alone
  // A fraction above 1 fills the whole track rather than overflowing it.
  const float f = std::min(fraction, 1.0f);
  push_flat(ui, {r.x, r.y, f * r.w, r.h}, color, {r.h / 2.0f, 0, 0, 0});
}

}  // namespace orvl::ui
