// fs_path's loop: a line segment or an arc of a circle, stroked.
// Compiled once per lane width (lane_width.hpp), on top of span_lanes.hpp.
#pragma once

#include "span_lanes.hpp"

namespace {

// length(v) lane by lane.
[[gnu::always_inline]] inline F length_lanes(F x, F y) { return vsqrt(x * x + y * y); }

}  // namespace

// fs_path: a line segment or an arc of a circle, stroked.
// An arc's distance is the ring's where the pixel's angle lies within the sweep and the caps' elsewhere;
// the angle needs atan2, which has no lane form giving the twin's bits. Where both distances give the
// same coverage (everywhere but near the ring and the caps) the angle changes nothing and is not taken;
// elsewhere each such pixel takes std::atan2 as the twin does.
SpanWritten native_fs_path(const FragmentSpan& s) {
  const SpanWritten r = span_bounds(s, 4);
  PathOut in;
  in.a = v4(s.varying[1]);
  in.b = v4(s.varying[2]);
  in.color = v4(s.varying[3]);
  in.bounds = v4(s.varying[4]);
  const float half_width = in.b.x * 0.5f;
  auto cover_of = [&](F d, I clip) __attribute__((always_inline)) {
    return vclamp(half_width - d + 0.5f, 0.0f, 1.0f) * one_where(clip);
  };
  auto put = [&](wgpu::Vec4f* out, F cover) __attribute__((always_inline)) {
    const F a = in.color.w * cover;
    store_rgba(out, in.color.x * a, in.color.y * a, in.color.z * a, a);
  };
  if (in.b.y < 0.5f) {
    const vec2 sa = in.a.xy(), ba = in.a.zw() - sa;
    const float bb = max(dot(ba, ba), 1e-6f);
    for_each_group(s, r.begin, r.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
      const LaneGroup g = lane_group(s, i);
      const F pax = interpolated_x(s, 0, g.fi) - sa.x, pay = interpolated_y(s, 0, g.fi) - sa.y;
      const F h = vclamp((pax * ba.x + pay * ba.y) / splat(bb), 0.0f, 1.0f);
      put(out, cover_of(length_lanes(pax - ba.x * h, pay - ba.y * h), clip_mask(s, g.posx, in.bounds)));
    });
    return r;
  }
  const vec2 c = in.a.xy();
  const float radius = in.a.z, start = in.b.z, sweep = in.b.w;
  const bool full = std::fabs(sweep) >= TAU - 1e-4f;
  const float dir = sweep < 0.0f ? -1.0f : 1.0f, reach = std::fabs(sweep);
  const vec2 e0 = c + radius * vec2{std::cos(start), std::sin(start)};
  const vec2 e1 = c + radius * vec2{std::cos(start + sweep), std::sin(start + sweep)};
  for_each_group(s, r.begin, r.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
    const LaneGroup g = lane_group(s, i);
    const F px = interpolated_x(s, 0, g.fi), py = interpolated_y(s, 0, g.fi);
    const F qx = px - c.x, qy = py - c.y;
    const I clip = clip_mask(s, g.posx, in.bounds);
    const F ring = cover_of(vabs(length_lanes(qx, qy) - radius), clip);
    if (full) return put(out, ring);
    const F caps = cover_of(vmin(length_lanes(px - e0.x, py - e0.y), length_lanes(px - e1.x, py - e1.y)), clip);
    const I differ = reinterpret_cast<I>(ring) != reinterpret_cast<I>(caps);
    F cover = caps;
    for (int j = 0; j < kLanes; ++j) {
      if (!differ[j]) continue;
      float rel = (std::atan2(qy[j], qx[j]) - start) * dir;
      rel = rel - std::floor(rel / TAU) * TAU;
      if (rel <= reach) cover[j] = ring[j];
    }
    put(out, cover);
  });
  return r;
}
