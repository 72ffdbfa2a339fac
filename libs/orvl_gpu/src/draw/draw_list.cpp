#include "orvl_gpu/draw/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvl {
namespace {

// IEEE maxNum / minNum: a NaN operand yields the other one, so a NaN in a record's bounds or in the clip
// falls back to the finite value instead of poisoning the result. Written out rather than calling
// std::fmax / std::fmin, which the compiler leaves as library calls (four per push), with the library's
// answers to the cases maxNum leaves open: of two equal values (+0 and -0) the second, of two NaNs the first.
float max_num(float x, float y) { return x > y || std::isnan(y) ? x : y; }
float min_num(float x, float y) { return x < y || std::isnan(y) ? x : y; }

Bounds intersect_clip(const DrawList& list, Bounds b) {
  return {max_num(list.clip_min.x, b.x0), max_num(list.clip_min.y, b.y0), min_num(list.clip_max.x, b.x1),
          min_num(list.clip_max.y, b.y1)};
}

// Strokes and arcs carry the current clip itself, held inside the far range.
Bounds stroke_clip(const DrawList& list) {
  return {max_num(-kClipFar, list.clip_min.x), max_num(-kClipFar, list.clip_min.y), min_num(kClipFar, list.clip_max.x),
          min_num(kClipFar, list.clip_max.y)};
}

DrawLayer& current(DrawList& list) { return list.layers[std::min<uint64_t>(list.layer, kLayerCount - 1)]; }

Rgba faded(Rgba c, float opacity) {
  c.a *= opacity;
  return c;
}

// A NaN or negative extent is an empty one.
float nonnegative(float v) { return v > 0.0f ? v : 0.0f; }

// Whether every value is finite. A record whose shape has a NaN or an infinity in it (a layout computed
// from a broken size, a division by zero) is dropped at the push: what it would draw is up to each GPU's
// NaN rules, and on the way to pixels such values reach float-to-integer conversions.
template <typename... F>
bool finite(F... v) {
  return (std::isfinite(v) && ...);
}
bool finite_rect(const Rect& r) { return finite(r.x, r.y, r.w, r.h); }
bool finite_quad(const IconIn& q) {
  return finite_rect(q.rect) && finite(q.uv.u0, q.uv.v0, q.uv.u1, q.uv.v1, q.params.x);
}
bool finite_shape(const RectIn& r) {
  return finite_rect(r.rect) && finite(r.params.x, r.params.y, r.params.z, r.grad.y, r.grad.z);
}

}  // namespace

DrawList new_draw_list() { return DrawList{}; }

void clear_draw_list(DrawList& list) {
  for (DrawLayer& l : list.layers) {
    l.blurs.clear();
    l.rects.clear();
    l.paths.clear();
    l.images.clear();
    l.icons.clear();
    l.texts.clear();
  }
  list.layer = 0;
  list.clip_min = {-kClipFar, -kClipFar};
  list.clip_max = {kClipFar, kClipFar};
  list.opacity = 1.0f;
}

// Taken by reference and finished in place in the array: a record is 112 bytes, and a copy for the
// argument and another into the array cost more than the checks.
void push_rect(DrawList& list, const RectIn& rect) {
  if (!finite_shape(rect)) return;
  RectIn& r = current(list).rects.emplace_back(rect);
  // Only a real fade touches the record; 1.0, above and NaN leave it as given.
  if (list.opacity < 1.0f) {
    r.fill.a *= list.opacity;
    r.border.a *= list.opacity;
    r.fill2.a *= list.opacity;
  }
  r.bounds = intersect_clip(list, r.bounds);
}

void push_blur_window(DrawList& list, RectIn rect) {
  if (list.layer == 0 || !finite_shape(rect)) return;
  rect.fill.a *= list.opacity;
  rect.bounds = intersect_clip(list, rect.bounds);
  current(list).blurs.push_back(rect);
}

void push_icon(DrawList& list, IconIn icon) {
  if (!finite_quad(icon)) return;
  icon.tint.a *= list.opacity;
  icon.bounds = intersect_clip(list, icon.bounds);
  current(list).icons.push_back(icon);
}

void push_image(DrawList& list, uint32_t image, IconIn quad) {
  if (!finite_quad(quad)) return;
  quad.tint.a *= list.opacity;
  quad.bounds = intersect_clip(list, quad.bounds);
  current(list).images.push_back(ImageDraw{quad, image});
}

void push_text(DrawList& list, TextDraw text) {
  if (!finite(text.origin.x, text.origin.y)) return;
  const Rect c = text.clip;
  const float x0 = max_num(list.clip_min.x, c.x);
  const float y0 = max_num(list.clip_min.y, c.y);
  const float x1 = min_num(list.clip_max.x, c.x + c.w);
  const float y1 = min_num(list.clip_max.y, c.y + c.h);
  text.clip = {x0, y0, nonnegative(x1 - x0), nonnegative(y1 - y0)};
  text.color.a *= list.opacity;
  current(list).texts.push_back(std::move(text));
}

void push_arc(DrawList& list, Point center, float radius, float start, float sweep, float width, Rgba color) {
  if (!finite(center.x, center.y, radius, start, sweep, width)) return;
  const float clamped = std::clamp(sweep, -kArcMaxSweep, kArcMaxSweep);
  PathIn arc;
  arc.a = {center.x, center.y, radius, 0.0f};
  arc.b = {width, 1.0f, start, clamped};
  arc.color = faded(color, list.opacity);
  arc.bounds = stroke_clip(list);
  current(list).paths.push_back(arc);
}

LinePath path_move_to(LinePath path, Point p) {
  path.subpaths.push_back({p});
  path.start = p;
  return path;
}

namespace {
void ensure_subpath(LinePath& path) {
  if (path.subpaths.empty()) {
    path.subpaths.push_back({Point{0.0f, 0.0f}});
    path.start = Point{0.0f, 0.0f};
  }
}
}  // namespace

LinePath path_line_to(LinePath path, Point p) {
  ensure_subpath(path);
  path.subpaths.back().push_back(p);
  return path;
}

LinePath path_close(LinePath path) {
  if (!path.start) return path;
  ensure_subpath(path);
  path.subpaths.back().push_back(*path.start);
  return path;
}

void stroke_path(DrawList& list, const LinePath& path, float width, Rgba color) {
  const Rgba c = faded(color, list.opacity);
  const Bounds bounds = stroke_clip(list);
  auto& paths = current(list).paths;
  if (!finite(width)) return;
  auto segment = [&](Point p0, Point p1) {
    if (!finite(p0.x, p0.y, p1.x, p1.y)) return;  // the rest of the path still draws
    PathIn seg;
    seg.a = {p0.x, p0.y, p1.x, p1.y};
    seg.b = {width, 0.0f, 0.0f, 0.0f};
    seg.color = c;
    seg.bounds = bounds;
    paths.push_back(seg);
  };
  for (const auto& sub : path.subpaths) {
    if (sub.size() == 1) {
      segment(sub[0], sub[0]);
    } else {
      for (std::size_t i = 1; i < sub.size(); ++i) segment(sub[i - 1], sub[i]);
    }
  }
}

}  // namespace orvl
