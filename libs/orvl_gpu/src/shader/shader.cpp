// Adaptors between the CPU device's native entry-point interface and the per-pixel twins: vertex
// attributes become the WGSL input structs, varyings travel in location slots, and each fragment twin
// runs over a whole span, skipped where the instance's bounds leave nothing to draw.

#include "orvl_gpu/shader/shader.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <iterator>
#include <new>
#include <span>
#include <utility>

#include "orvl_gpu/shader/twins.hpp"

extern "C" const unsigned char orvl_shader_wgsl[];
extern "C" const std::size_t orvl_shader_wgsl_size;

namespace orvl::shader {

std::string_view wgsl_source() {
  return {reinterpret_cast<const char*>(orvl_shader_wgsl), orvl_shader_wgsl_size};
}

namespace {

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

Scope scope_of(const wgpu::Resources* r) {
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

BoundsSetup bounds_setup(const FragmentSpan& s, const Vec4f& b) {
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

SpanWritten within_bounds(const FragmentSpan& s, const Vec4f& b) { return within_bounds(s, bounds_setup(s, b)); }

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
bool prepare_bounds(const FragmentSpan& s, wgpu::SpanSetup& setup) {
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

// ---- vertex adaptors ----------------------------------------------------------------------------------

RectIn rect_in(const VertexInput& in) {
  const Vec4f* l = in.location;
  return {v4(l[0]), v4(l[1]), v4(l[2]), v4(l[3]), v4(l[4]), v4(l[5]), v4(l[6])};
}
IconIn icon_in(const VertexInput& in) {
  const Vec4f* l = in.location;
  return {v4(l[0]), v4(l[1]), v4(l[2]), v4(l[3]), v4(l[4])};
}

void put_rect(const RectOut& o, VertexOutput& out) {
  out.position = w4(o.position);
  out.varying[0] = w2(o.px);
  out.varying[1] = w4(o.rect);
  out.varying[2] = w4(o.fill);
  out.varying[3] = w4(o.border);
  out.varying[4] = w4(o.params);
  out.varying[5] = w4(o.bounds);
  out.varying[6] = w4(o.fill2);
  out.varying[7] = w4(o.grad);
}

void native_vs_rect(const VertexInput& in, VertexOutput& out) {
  put_rect(vs_rect(scope_of(in.resources), in.vertex_index, rect_in(in)), out);
}

void native_vs_path(const VertexInput& in, VertexOutput& out) {
  const Vec4f* l = in.location;
  const PathOut o = vs_path(scope_of(in.resources), in.vertex_index, {v4(l[0]), v4(l[1]), v4(l[2]), v4(l[3])});
  out.position = w4(o.position);
  out.varying[0] = w2(o.px);
  out.varying[1] = w4(o.a);
  out.varying[2] = w4(o.b);
  out.varying[3] = w4(o.color);
  out.varying[4] = w4(o.bounds);
}

void put_icon(const IconOut& o, VertexOutput& out) {
  out.position = w4(o.position);
  out.varying[0] = w2(o.uv);
  out.varying[1] = w4(o.tint);
  out.varying[2] = w4(o.bounds);
}

void native_vs_icon(const VertexInput& in, VertexOutput& out) {
  put_icon(vs_icon(scope_of(in.resources), in.vertex_index, icon_in(in)), out);
}

void native_vs_glyph(const VertexInput& in, VertexOutput& out) {
  put_icon(vs_glyph(scope_of(in.resources), in.vertex_index, icon_in(in)), out);
}

void native_vs_image(const VertexInput& in, VertexOutput& out) {
  const ImageOut o = vs_image(scope_of(in.resources), in.vertex_index, icon_in(in));
  out.position = w4(o.position);
  out.varying[0] = w2(o.px);
  out.varying[1] = w2(o.uv);
  out.varying[2] = w4(o.rect);
  out.varying[3] = w4(o.tint);
  out.varying[4] = {o.radius, 0, 0, 0};
  out.varying[5] = w4(o.bounds);
}

void native_vs_full(const VertexInput& in, VertexOutput& out) {
  const FullOut o = vs_full(in.vertex_index);
  out.position = w4(o.position);
  out.varying[0] = w2(o.uv);
}

// ---- fragment adaptors --------------------------------------------------------------------------------

RectOut rect_out_flat(const FragmentSpan& s) {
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
InsideBands inside_bands(const FragmentSpan& s, const RectOut& in, double big, const double* row_py = nullptr) {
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
SpanWritten inside_run(const InsideBands& f, double py, uint32_t begin, uint32_t end) {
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
SpanWritten flat_inside(const FragmentSpan& s, const RectOut& in, uint32_t begin, uint32_t end) {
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

FlatInsideSetup flat_inside_setup(const FragmentSpan& s, const RectOut& in) {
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

SpanWritten flat_inside(const FragmentSpan& s, const RectOut& in, const FlatInsideSetup& f, uint32_t begin,
                        uint32_t end) {
  const double py = s.varying[0].y;
  if (!(std::fabs(py) <= f.big)) return flat_inside(s, in, begin, end);
  return inside_run(f.bands, py, begin, end);
}

// The linear gradient's direction and the extent along it that t runs over, in fs_rect's float steps.
struct LinearAxis {
  float dirx = 0, diry = 0, denom = 1;
};

LinearAxis linear_axis(const RectOut& in) {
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

bool prepare_rect(const FragmentSpan& s, wgpu::SpanSetup& setup) {
  static_assert(sizeof(RectSetup) <= sizeof setup.bytes && alignof(RectSetup) <= alignof(wgpu::SpanSetup));
  RectSetup& r = *new (setup.bytes) RectSetup;
  r.bounds = bounds_setup(s, s.varying[5]);
  r.in = rect_out_flat(s);
  r.axis = linear_axis(r.in);
  r.flat = flat_inside_setup(s, r.in);
  return true;
}

// The pixels of a rectangle drawn with fs_rect where its output alpha is exactly 1 (see
// wgpu::NativeFragmentEntry::opaque): a fill of alpha 1 (both ends of a gradient; a border keeping it 1
// when mixed in, as checked in the twin's own float steps), inside the rounded box shrunk by its radius,
// softness and border, where coverage and the border's inner mix are exactly 1 as in flat_inside, and
// inside the clip bounds. The position must run along x and y alone; the distance keeps flat_inside's
// margin, far above the rounding of the device's interpolation and of the twin's arithmetic.
wgpu::PixelRect rect_opaque(const wgpu::FragmentPlanes& p, const wgpu::PixelRect& box) {
  for (uint32_t k = 1; k < 8; ++k) {
    const Vec4f dx = p.ddx[k], dy = p.ddy[k];
    if (dx.x != 0 || dx.y != 0 || dx.z != 0 || dx.w != 0 || dy.x != 0 || dy.y != 0 || dy.z != 0 || dy.w != 0)
      return {};
    const Vec4f v = p.value[k];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return {};
  }
  const Vec4f pos = p.value[0], sx = p.ddx[0], sy = p.ddy[0];
  if (!(sx.y == 0.0f && sy.x == 0.0f && sx.x > 0.0f && sy.y > 0.0f && std::isfinite(pos.x) &&
        std::isfinite(pos.y) && std::isfinite(sx.x) && std::isfinite(sy.y)))
    return {};
  const vec4 rect = v4(p.value[1]), fill = v4(p.value[2]), border = v4(p.value[3]), params = v4(p.value[4]);
  const vec4 bounds = v4(p.value[5]), fill2 = v4(p.value[6]), grad = v4(p.value[7]);
  // The body's alpha: the flat fill's and the wave field's is fill.a, a gradient's fill.a + (fill2.a -
  // fill.a) * t, which is 1 + 0 * t for t in [0, 1] when both are 1.
  const bool gradient = grad.x >= 0.5f && grad.x <= 2.5f;
  if (!(fill.w == 1.0f && (!gradient || fill2.w == 1.0f))) return {};
  if (params.y > 0.0f && !(border.w + (1.0f - border.w) * 1.0f == 1.0f)) return {};
  if (params.z > 0.0f && !(params.z * 0.5f - -params.z * 0.5f > 0.0f)) return {};
  const double hx = double(rect.z) * 0.5, hy = double(rect.w) * 0.5;
  const double cx = double(rect.x) + hx, cy = double(rect.y) + hy;
  const double r = std::min(double(params.x), std::min(hx, hy));
  double dmax = params.z > 0.0f ? -double(params.z) * 0.5 : -0.5;
  if (params.y > 0.0f) dmax = std::min(dmax, -0.5 - double(params.y));
  // The position at the box's pixel centres, exactly, and the size of every term summed on the way.
  const auto at_x = [&](double x) { return double(pos.x) + double(sx.x) * (x + 0.5 - double(p.rx)); };
  const auto at_y = [&](double y) { return double(pos.y) + double(sy.y) * (y + 0.5 - double(p.ry)); };
  const double big = std::max(
      {std::fabs(cx), std::fabs(cy), hx, hy, std::fabs(r), std::fabs(double(params.y)), std::fabs(double(params.z)),
       std::fabs(double(pos.x)), std::fabs(double(pos.y)), std::fabs(at_x(box.x0)), std::fabs(at_x(box.x1)),
       std::fabs(at_y(box.y0)), std::fabs(at_y(box.y1)), std::fabs(at_x(box.x0) - double(pos.x)),
       std::fabs(at_x(box.x1) - double(pos.x)), std::fabs(at_y(box.y0) - double(pos.y)),
       std::fabs(at_y(box.y1) - double(pos.y)), std::fabs(double(sx.x)) * (double(box.x1) - box.x0 + 1)});
  if (!(big < 1e6)) return {};
  const double margin = 0.01 + 1e-5 * big;
  // With qx = |px - cx| - hx + r at most min(0, dmax + r) - margin, mx is 0 and the distance is
  // max(qx, qy) - r where qy <= 0 and qy - r where qy > 0: at most dmax - margin once qy is at most
  // dmax + r - margin. So the band along y of the straight sides, |px - cx| <= hx - r + min(0, dmax + r) -
  // margin, is opaque as far as |py - cy| <= hy + dmax - margin; likewise the band along x. The larger one
  // is taken.
  const double inner = std::min(0.0, dmax + r) - margin - r, outer = dmax - margin;
  const auto band = [&](double ax, double ay) -> wgpu::PixelRect {
    if (!(ax > 0.0 && ay > 0.0)) return {};
    // Pixel x is inside when cx - ax <= at_x(x) <= cx + ax and bounds.x <= x + 0.5 <= bounds.z, exact
    // for the centres; likewise along y.
    const double x0 = std::max(std::ceil((cx - ax - pos.x) / sx.x + p.rx - 0.5), std::ceil(double(bounds.x) - 0.5));
    const double x1 = std::min(std::floor((cx + ax - pos.x) / sx.x + p.rx - 0.5), std::floor(double(bounds.z) - 0.5)) + 1;
    const double y0 = std::max(std::ceil((cy - ay - pos.y) / sy.y + p.ry - 0.5), std::ceil(double(bounds.y) - 0.5));
    const double y1 = std::min(std::floor((cy + ay - pos.y) / sy.y + p.ry - 0.5), std::floor(double(bounds.w) - 0.5)) + 1;
    const auto in = [](double v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp(v, double(lo), double(hi))); };
    return {in(x0, box.x0, box.x1), in(y0, box.y0, box.y1), in(x1, box.x0, box.x1), in(y1, box.y0, box.y1)};
  };
  const wgpu::PixelRect a = band(hx + inner, hy + outer), b = band(hx + outer, hy + inner);
  const auto area = [](const wgpu::PixelRect& q) { return q.empty() ? 0 : int64_t(q.x1 - q.x0) * (q.y1 - q.y0); };
  return area(a) >= area(b) ? a : b;
}

// The span loops at each lane width: four lanes on every x86-64 processor, eight with AVX2, sixteen with
// AVX-512. The device picks a width once, when a pipeline is created (wgpu::NativeFragmentEntry::loop).
#define ORVL_LANE_LOOPS "span_loops.inc"
#include "orvl/platform/webgpu/lane_widths.inc"

constexpr NativeBinding kGlobals{0, 0, NativeBindingKind::UniformBuffer};
constexpr NativeBinding kIconTex{0, 1, NativeBindingKind::FloatTexture};
constexpr NativeBinding kSampler{0, 2, NativeBindingKind::FilteringSampler};
constexpr NativeBinding kImageTex{1, 0, NativeBindingKind::FloatTexture};

constexpr Interpolation P = Interpolation::Perspective;
constexpr Interpolation F = Interpolation::Flat;

// The module's entry points with what is known of where they are opaque and the set-up their loops
// can share between a rectangle's rows: fs_rect's reads the position's x and its flat inputs, the
// others' their clip bounds. Those but fs_path's take a rectangle's rows several at a time, and so do the
// full-screen passes (their triangle's rows cut to a tile are a rectangle's), whose rows share the
// texel rows they convert.
wgpu::NativeModule with_opaque_parts(wgpu::NativeModule m) {
  for (wgpu::NativeFragmentEntry& f : m.fragment) {
    if (f.name == "fs_rect") {
      f.opaque = rect_opaque;
      f.prepare = prepare_rect;
      f.prepare_reads =
          1 | slot_bits(1) | slot_bits(2) | slot_bits(3) | slot_bits(4) | slot_bits(5) | slot_bits(6) | slot_bits(7);
      f.shades_rows = true;
    } else if (f.name == "fs_icon" || f.name == "fs_glyph") {
      f.prepare = prepare_bounds<2>, f.prepare_reads = slot_bits(2);
      f.shades_rows = true;
    } else if (f.name == "fs_image" || f.name == "fs_blur") {
      f.prepare = prepare_bounds<5>, f.prepare_reads = slot_bits(5);
      f.shades_rows = true;
    } else if (f.name == "fs_blit" || f.name == "fs_down" || f.name == "fs_up") {
      f.shades_rows = true;
    } else if (f.name == "fs_path") {
      f.prepare = prepare_bounds<4>, f.prepare_reads = slot_bits(4);
    }
  }
  return m;
}

}  // namespace

const wgpu::NativeModule& native_module() {
  static const wgpu::NativeModule module = with_opaque_parts({
      {
          {"vs_rect", native_vs_rect, {0, 1, 2, 3, 4, 5, 6}, {P, F, F, F, F, F, F, F}, {kGlobals}},
          {"vs_path", native_vs_path, {0, 1, 2, 3}, {P, F, F, F, F}, {kGlobals}},
          {"vs_icon", native_vs_icon, {0, 1, 2, 3, 4}, {P, F, F}, {kGlobals}},
          {"vs_image", native_vs_image, {0, 1, 2, 3, 4}, {P, P, F, F, F, F}, {kGlobals}},
          {"vs_glyph", native_vs_glyph, {0, 1, 2, 3, 4}, {P, F, F}, {kGlobals}},
          {"vs_full", native_vs_full, {}, {P}, {}},
      },
      {
          // name, the loop at four lanes, varyings, bindings, the loops at eight and sixteen lanes, reach, copies
          {"fs_rect", lanes4::native_fs_rect, 8, {}, lanes8::native_fs_rect, lanes16::native_fs_rect},
          {"fs_path", lanes4::native_fs_path, 5, {}, lanes8::native_fs_path, lanes16::native_fs_path},
          {"fs_icon", lanes4::native_fs_mask<false>, 3, {kIconTex, kSampler}, lanes8::native_fs_mask<false>,
           lanes16::native_fs_mask<false>},
          {"fs_image", lanes4::native_fs_image, 6, {kImageTex, kSampler}, lanes8::native_fs_image,
           lanes16::native_fs_image},
          {"fs_glyph", lanes4::native_fs_mask<true>, 3, {kImageTex, kSampler}, lanes8::native_fs_mask<true>,
           lanes16::native_fs_mask<true>},
          {"fs_blit", lanes4::native_fs_full<0>, 1, {kImageTex, kSampler}, lanes8::native_fs_full<0>,
           lanes16::native_fs_full<0>, 0, true},
          {"fs_down", lanes4::native_fs_full<1>, 1, {kImageTex, kSampler}, lanes8::native_fs_full<1>,
           lanes16::native_fs_full<1>, 1},
          {"fs_up", lanes4::native_fs_full<2>, 1, {kImageTex, kSampler}, lanes8::native_fs_full<2>,
           lanes16::native_fs_full<2>, 2},
          {"fs_blur", lanes4::native_fs_blur, 8, {kGlobals, kImageTex, kSampler}, lanes8::native_fs_blur,
           lanes16::native_fs_blur, 0},
      },
  });
  return module;
}

}  // namespace orvl::shader
