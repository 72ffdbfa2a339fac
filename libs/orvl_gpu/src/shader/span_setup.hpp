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
};

inline bool prepare_rect(const FragmentSpan& s, wgpu::SpanSetup& setup) {
  static_assert(sizeof(RectSetup) <= sizeof setup.bytes && alignof(RectSetup) <= alignof(wgpu::SpanSetup));
  RectSetup& r = *new (setup.bytes) RectSetup;
  r.bounds = bounds_setup(s, s.varying[5]);
  r.in = rect_out_flat(s);
  r.axis = linear_axis(r.in);
  return true;
}

}  // namespace orvl::shader
