// What the fragment entry points' span loops share at every lane width: the adaptors between the CPU
// device's span interface and the twins' inputs, the clip bounds as pixel ranges, and the set-up a
// rectangle's rows share (prepare_rect). shader.cpp builds the module's table from them; each
// span_<part>_<lanes>.cpp compiles a part of the loops at one width on top of them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <span>
#include <utility>

#include "orvl/platform/webgpu/native.hpp"
#include "orvl_gpu/shader/twins.hpp"

namespace orvl::shader {

using wgpu::FragmentSpan;
using wgpu::Interpolation;
using wgpu::NativeBinding;
using wgpu::NativeBindingKind;
using wgpu::SpanWritten;
using wgpu::Vec4f;
using wgpu::VertexInput;
using wgpu::VertexOutput;

inline vec4 v4(const Vec4f& v) { return {v.x, v.y, v.z, v.w}; }
inline Vec4f w4(const vec4& v) { return {v.x, v.y, v.z, v.w}; }
inline Vec4f w2(const vec2& v) { return {v.x, v.y, 0, 0}; }

inline Scope scope_of(const wgpu::Resources* r) {
  Scope m;
  const wgpu::BindingData& g = r->at(0, 0);
  if (g.buffer && g.buffer_size >= sizeof(vec4)) std::memcpy(&m.screen, g.buffer, sizeof(vec4));
  m.icon_tex = &r->at(0, 1).texture;
  m.icon_sampler = r->at(0, 2).sampler;
  m.image_tex = &r->at(1, 0).texture;
  return m;
}

// The span's window (the pixels the device wants) as a range.
inline SpanWritten window_of(const FragmentSpan& s) {
  const uint32_t begin = std::min(s.from, s.count);
  return {begin, std::clamp(s.to, begin, s.count)};
}

// The part of within_bounds that depends neither on the row nor on the window: the span's pixels
// [first, last] whose centres can lie inside the bounds along x, and the bounds along y.
struct BoundsSetup {
  int64_t first = 0, last = -1;
  float y0 = 0, y1 = 0;
  bool along_x = false;  // b.x <= b.z
};

inline BoundsSetup bounds_setup(const FragmentSpan& s, const Vec4f& b) {
  // Bounds empty along x, or with a NaN edge, hold no pixel; nor could a NaN be converted below.
  if (!(b.x <= b.z)) return {0, -1, b.y, b.w, false};
  // Clamped near the span first, so floor and ceil are integer conversions (the library's double floor
  // and ceil showed in the profile: every span of most entry points comes here).
  const double n = s.count;
  const double lo = std::clamp(double(b.x) - s.x - 0.5, -1.0, n), hi = std::clamp(double(b.z) - s.x - 0.5, -1.0, n);
  const auto lo_t = static_cast<int64_t>(lo), hi_t = static_cast<int64_t>(hi);
  const int64_t first = lo_t - (static_cast<double>(lo_t) > lo), last = hi_t + (static_cast<double>(hi_t) < hi);
  return {first, last, b.y, b.w, true};
}

// The pixels of the span's window whose centres can lie inside the bounds (x0, y0, x1, y1); clip_cover is
// zero everywhere else, and so is every output of the entry points that multiply by it. The range is a
// conservative superset: the twins still apply clip_cover to each pixel.
[[gnu::always_inline]] inline SpanWritten within_bounds(const FragmentSpan& s, const BoundsSetup& b) {
  const double cy = s.y + 0.5;
  if (!(b.along_x && b.y0 <= cy && cy <= b.y1)) return {0, 0};
  const SpanWritten w = window_of(s);
  const auto begin = static_cast<uint32_t>(std::clamp<int64_t>(b.first, w.begin, w.end));
  const auto end = static_cast<uint32_t>(std::clamp<int64_t>(b.last + 1, w.begin, w.end));
  return {begin, std::max(begin, end)};
}

inline SpanWritten within_bounds(const FragmentSpan& s, const Vec4f& b) { return within_bounds(s, bounds_setup(s, b)); }

// within_bounds in two halves, for loops taking several rows that share the bounds: whether the row's
// centres can lie inside them along y, and the pixels of the window that can along x (where the row's
// can; [begin, end) with begin <= end).
[[gnu::always_inline]] inline bool row_within_bounds(const FragmentSpan& s, const BoundsSetup& b) {
  const double cy = s.y + 0.5;
  return b.along_x && b.y0 <= cy && cy <= b.y1;
}
struct PixelsAlongX {
  uint32_t begin, end;
};
[[gnu::always_inline]] inline PixelsAlongX pixels_along_x(const FragmentSpan& s, const BoundsSetup& b) {
  const SpanWritten w = window_of(s);
  const auto begin = static_cast<uint32_t>(std::clamp<int64_t>(b.first, w.begin, w.end));
  const auto end = static_cast<uint32_t>(std::clamp<int64_t>(b.last + 1, w.begin, w.end));
  return {begin, std::max(begin, end)};
}

// The span's setup as the entry's prepare laid it out.
template <class T>
const T& setup_of(const FragmentSpan& s) {
  return *std::launder(reinterpret_cast<const T*>(s.setup->bytes));
}

// within_bounds of the bounds in varying slot `slot`, from the setup when the span has one (the entries
// whose prepare is prepare_bounds).
[[gnu::always_inline]] inline SpanWritten span_bounds(const FragmentSpan& s, uint32_t slot) {
  return s.setup ? within_bounds(s, setup_of<BoundsSetup>(s)) : within_bounds(s, s.varying[slot]);
}

// The varying components of slot `slot` as NativeFragmentEntry::prepare_reads names them.
constexpr uint64_t slot_bits(uint32_t slot) { return uint64_t{15} << (4 * slot); }

template <uint32_t Slot>
inline bool prepare_bounds(const FragmentSpan& s, wgpu::SpanSetup& setup) {
  static_assert(sizeof(BoundsSetup) <= sizeof setup.bytes && alignof(BoundsSetup) <= alignof(wgpu::SpanSetup));
  new (setup.bytes) BoundsSetup(bounds_setup(s, s.varying[Slot]));
  return true;
}

inline vec4 frag_position(const FragmentSpan& s, uint32_t i) {
  return {static_cast<float>(s.x) + static_cast<float>(i) + 0.5f, static_cast<float>(s.y) + 0.5f, 0.0f, 1.0f};
}

inline vec2 interpolated2(const FragmentSpan& s, uint32_t slot, uint32_t i) {
  const float fi = static_cast<float>(i);
  return {s.varying[slot].x + fi * s.step[slot].x, s.varying[slot].y + fi * s.step[slot].y};
}

inline RectOut rect_out_flat(const FragmentSpan& s) {
  RectOut in;
  in.rect = v4(s.varying[1]);
  in.fill = v4(s.varying[2]);
  in.border = v4(s.varying[3]);
  in.params = v4(s.varying[4]);
  in.bounds = v4(s.varying[5]);
  in.fill2 = v4(s.varying[6]);
  in.grad = v4(s.varying[7]);
  return in;
}

// The pixels well inside a rectangle, where fs_rect's coverage, border mix and clip are all exactly 1.
// The distance is sqrt(m.x^2 + m.y^2) + min(max(q.x, q.y), 0) - r; it is at most dmax, the largest at
// which those are still exactly 1, where q.y <= 0 (m.y = 0) and q.x <= dmax + r (the distance is then
// q.x - r, or max(q.x, q.y) - r <= -r <= dmax once dmax + r >= 0), and likewise with x and y swapped:
// on the rows with q.y <= min(0, dmax + r) the run reaches as far as q.x <= dmax + r, on the rows with
// q.y <= dmax + r only as far as q.x <= min(0, dmax + r). Both bounds keep a margin far above the float
// rounding of the twin's arithmetic, so the runs only ever leave out pixels that are inside too. The
// rows' runs are worked out here from `big`, the largest of the terms summed on the way, which sizes the
// margin; along y the bands are |py - cy| <= ay[k].
struct InsideBands {
  bool any = false;
  double cy = 0;
  double ay[2] = {-1, -1};  // the rows of the wide run, and of the narrow one
  double lo[2] = {0, 0}, hi[2] = {0, 0};  // their runs before they are cut to [begin, end)
};

// With `row_py`, only the first band holding that row is worked out: inside_run takes no other.
inline InsideBands inside_bands(const FragmentSpan& s, const RectOut& in, double big, const double* row_py = nullptr) {
  InsideBands f;
  const double hx = double(in.rect.z) * 0.5, hy = double(in.rect.w) * 0.5;
  const double cx = double(in.rect.x) + hx, cy = double(in.rect.y) + hy;
  const double r = std::min(double(in.params.x), std::min(hx, hy));
  double dmax = in.params.z > 0.0f ? -double(in.params.z) * 0.5 : -0.5;
  if (in.params.y > 0.0f) dmax = std::min(dmax, -0.5 - double(in.params.y));
  const double vx = s.varying[0].x, sx = s.step[0].x;
  const double margin = 0.01 + 1e-5 * big;
  const double narrow = std::min(0.0, dmax + r) - margin, wide = dmax + r - margin;
  f.cy = cy;
  if (!(big < 1e6)) return f;
  // Clip bounds on the pixel centres, which are exact.
  const double ox = double(s.x) + 0.5;
  for (int k = 0; k < 2; ++k) {
    const double ax = hx - r + (k == 0 ? wide : narrow), ay = hy - r + (k == 0 ? narrow : wide);
    if (!(ax > 0.0 && ay > 0.0)) continue;
    if (row_py && !(std::fabs(*row_py - cy) <= ay)) continue;
    f.any = true;
    f.ay[k] = ay;
    f.lo[k] = std::max(std::ceil((cx - ax - vx) / sx), std::ceil(double(in.bounds.x) - ox));
    f.hi[k] = std::min(std::floor((cx + ax - vx) / sx), std::floor(double(in.bounds.z) - ox)) + 1.0;
    if (row_py) break;
  }
  return f;
}

// The row's run of the bands, cut to [begin, end), as same_begin .. same_end.
inline SpanWritten inside_run(const InsideBands& f, double py, uint32_t begin, uint32_t end) {
  if (!f.any) return {0, 0};
  const double dy = std::fabs(py - f.cy);
  for (int k = 0; k < 2; ++k) {
    if (!(dy <= f.ay[k])) continue;
    const double lo = std::max(f.lo[k], double(begin)), hi = std::min(f.hi[k], double(end));
    if (!(lo < hi)) return {0, 0};
    return {0, 0, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)};
  }
  return {0, 0};
}

// The pixels of [begin, end) well inside a flat-filled rectangle (inside_bands): fs_rect gives each of
// them the same colour.
inline SpanWritten flat_inside(const FragmentSpan& s, const RectOut& in, uint32_t begin, uint32_t end) {
  if (!(in.grad.x < 0.5f) || s.step[0].y != 0.0f || !(s.step[0].x > 0.0f)) return {0, 0};
  const double hx = double(in.rect.z) * 0.5, hy = double(in.rect.w) * 0.5;
  const double cx = double(in.rect.x) + hx, cy = double(in.rect.y) + hy;
  const double r = std::min(double(in.params.x), std::min(hx, hy));
  const double vx = s.varying[0].x, sx = s.step[0].x, py = s.varying[0].y;
  const double big = std::max({std::fabs(cx), std::fabs(cy), hx, hy, std::fabs(vx), std::fabs(py), std::fabs(r),
                               std::fabs(vx + sx * double(s.count))});
  // The run along x worked out only for the band the row is in: the rows that come here are mostly those
  // beyond the bands, below a rectangle whose other terms are smaller than its rows' y.
  return inside_run(inside_bands(s, in, big, &py), py, begin, end);
}

// flat_inside's work for a rectangle's rows whose |py| is at most `big`, the largest of the terms that
// size its margin but py, so that the margin and the runs along x are the same on each of them; on the
// others flat_inside runs in full (on every row where big is NaN).
struct FlatInsideSetup {
  double big = NAN;
  InsideBands bands;
};

inline FlatInsideSetup flat_inside_setup(const FragmentSpan& s, const RectOut& in) {
  FlatInsideSetup f;
  if (!(in.grad.x < 0.5f) || s.step[0].y != 0.0f || !(s.step[0].x > 0.0f)) {
    f.big = HUGE_VAL;
    return f;
  }
  const double hx = double(in.rect.z) * 0.5, hy = double(in.rect.w) * 0.5;
  const double cx = double(in.rect.x) + hx, cy = double(in.rect.y) + hy;
  const double r = std::min(double(in.params.x), std::min(hx, hy));
  const double vx = s.varying[0].x, sx = s.step[0].x;
  // flat_inside's maximum without |py|: a NaN term is passed over by both alike, or makes both NaN in
  // first place.
  const double big = std::max(
      {std::fabs(cx), std::fabs(cy), hx, hy, std::fabs(vx), std::fabs(r), std::fabs(vx + sx * double(s.count))});
  f.big = big;
  f.bands = inside_bands(s, in, big);
  return f;
}

inline SpanWritten flat_inside(const FragmentSpan& s, const RectOut& in, const FlatInsideSetup& f, uint32_t begin,
                        uint32_t end) {
  const double py = s.varying[0].y;
  if (!(std::fabs(py) <= f.big)) return flat_inside(s, in, begin, end);
  return inside_run(f.bands, py, begin, end);
}

// The linear gradient's direction and the extent along it that t runs over, in fs_rect's float steps.
struct LinearAxis {
  float dirx = 0, diry = 0, denom = 1;
};

inline LinearAxis linear_axis(const RectOut& in) {
  const vec2 half = in.rect.zw() * 0.5f;
  const float dirx = std::cos(in.grad.y), diry = std::sin(in.grad.y);
  const float extent = std::fabs(dirx) * half.x + std::fabs(diry) * half.y;
  return {dirx, diry, max(2.0f * extent, 0.001f)};
}

// What fs_rect's loop takes from one row of a rectangle to the next.
struct RectSetup {
  BoundsSetup bounds;
  RectOut in;  // the flat inputs; position and px are the pixel's
  LinearAxis axis;
  FlatInsideSetup flat;
};

inline bool prepare_rect(const FragmentSpan& s, wgpu::SpanSetup& setup) {
  static_assert(sizeof(RectSetup) <= sizeof setup.bytes && alignof(RectSetup) <= alignof(wgpu::SpanSetup));
  RectSetup& r = *new (setup.bytes) RectSetup;
  r.bounds = bounds_setup(s, s.varying[5]);
  r.in = rect_out_flat(s);
  r.axis = linear_axis(r.in);
  r.flat = flat_inside_setup(s, r.in);
  return true;
}

}  // namespace orvl::shader
