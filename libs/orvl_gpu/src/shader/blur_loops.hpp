// fs_blur's loop: the blurred backdrop inside a blur window's rounded shape.
// Compiled once per lane width (lane_width.hpp), on top of span_lanes.hpp.
#pragma once

#include "source_rows.hpp"

namespace {

// One row of fs_blur: the blurred backdrop inside a blur window's rounded shape. `rows` holds the
// backdrop's texel rows the call's rows before it converted; `reader` counts the row in the call.
SpanWritten blur_row(const FragmentSpan& s, SourceRows& rows, uint32_t reader) {
  const SpanWritten r = span_bounds(s, 5);
  const Scope m = scope_of(s.resources);
  RectOut in = rect_out_flat(s);
  const wgpu::TextureData& t = *m.image_tex;
  auto twin = [&](uint32_t from, uint32_t to, wgpu::Vec4f* out) {
    for (uint32_t j = from; j < to; ++j) {
      in.position = frag_position(s, j);
      in.px = interpolated2(s, 0, j);
      out[j - from] = w4(fs_blur(m, in));
    }
  };
  if (!wgpu::fast_sampling(t, m.icon_sampler)) {
    twin(r.begin, r.end, s.out + r.begin);
    return r;
  }
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  const float radius = min(in.params.x, min(half.x, half.y));
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  const I clip_y = clip_row(s, in.bounds);
  // Where the row's y does not move along it (s.step[0].y == 0), every lane's py is this, bit for bit:
  // fi * 0 is a zero of the step's sign for every lane's fi >= 0, as 0 * the step is. So are its texel
  // row and its part of the distance, which the runs over the cached rows take once for the row.
  const float row_py = s.varying[0].y + 0.0f * s.step[0].y, row_gy = row_py / m.screen.y * th - 0.5f;
  // The window's cover of the backdrop read by `read` (texel reads or cached rows; false: not served);
  // FlatRow: the row's y as above.
  auto window = [&]<bool FlatRow>(uint32_t i, wgpu::Vec4f* out, auto&& read) __attribute__((always_inline)) {
    const LaneGroup g = lane_group(s, i);
    const F px = interpolated_x(s, 0, g.fi), py = FlatRow ? splat(row_py) : interpolated_y(s, 0, g.fi);
    const F gx = px / splat(m.screen.x) * tw - 0.5f, gy = FlatRow ? splat(row_gy) : py / splat(m.screen.y) * th - 0.5f;
    if (!all(in_fast_range(gx, gy))) return twin(i, i + kLanes, out), true;
    F backdrop[4];
    if (!read(gx, gy, backdrop)) return false;
    const F d = sd_rounded_box_lanes(px, py, centre, half, radius);
    const F a = vclamp(0.5f - d, 0.0f, 1.0f) * in.fill.w * one_where(clip_columns(g.posx, in.bounds) & clip_y);
    store_rgba(out, backdrop[0] * a, backdrop[1] * a, backdrop[2] * a, a);
    return true;
  };
  auto texel_reads = [&](F gx, F gy, F backdrop[4]) __attribute__((always_inline)) {
    sample_rgba(t, gx, gy, backdrop);
    return true;
  };
  auto read_group = [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
    window.template operator()<false>(i, out, texel_reads);
  };
  // Along a window's row the backdrop's texel row does not change: it is converted once per run.
  const float gy = row_gy;
  if (s.step[0].y != 0.0f || !(gy > -1e7f && gy < 1e7f)) {
    for_each_group(s, r.begin, r.end, read_group);
    return r;
  }
  auto shade_runs = [&]<RowLayout layout>() __attribute__((always_inline)) {
    for (uint32_t from = r.begin; from < r.end; from += kRowRun) {
      const uint32_t to = std::min<uint32_t>(r.end, from + kRowRun);
      if (!hold_columns<layout>(rows, t, s.varying[0].x, s.step[0].x, 0.0f, 0.0f, m.screen.x, tw, from, to)) {
        for_each_group(s, from, to, read_group);
        continue;
      }
      const TapRows tap_row = tap_rows(rows, t, gy, reader);
      convert_rows<layout>(rows, t);
      auto cached_reads = [&](F gx, F, F backdrop[4]) __attribute__((always_inline)) {
        return cached_tap<layout>(rows, tap_row, gx, backdrop);
      };
      for_each_group(s, from, to, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
        if (!window.template operator()<true>(i, out, cached_reads)) read_group(i, out);
      });
    }
  };
  // The windows show a backdrop of half the target's size: each texel column spans two pixels.
  if (enlarges_twice(s.step[0].x / m.screen.x * tw)) shade_runs.template operator()<RowLayout::Doubled>();
  else shade_runs.template operator()<RowLayout::InOrder>();
  return r;
}

}  // namespace

// fs_blur's rows of one call, sharing the backdrop's texel rows they convert.
SpanWritten native_fs_blur(const FragmentSpan& s) {
  SourceRows rows;
  uint32_t reader = 0;
  return each_row(s, [&](const FragmentSpan& row) { return blur_row(row, rows, reader++); });
}
