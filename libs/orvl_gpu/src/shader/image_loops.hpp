// fs_image's loops: a picture with rounded corners, tinted.
// Compiled once per lane width (lane_width.hpp), on top of span_lanes.hpp.
#pragma once

#include "span_lanes.hpp"

namespace {

// One row of fs_image: a picture with rounded corners, tinted.
SpanWritten native_fs_image_row(const FragmentSpan& s) {
  const SpanWritten r = span_bounds(s, 5);
  const Scope m = scope_of(s.resources);
  ImageOut in;
  in.rect = v4(s.varying[2]);
  in.tint = v4(s.varying[3]);
  in.radius = s.varying[4].x;
  in.bounds = v4(s.varying[5]);
  const wgpu::TextureData& t = *m.image_tex;
  auto twin = [&](uint32_t from, uint32_t to, wgpu::Vec4f* out) {
    for (uint32_t j = from; j < to; ++j) {
      in.position = frag_position(s, j);
      in.px = interpolated2(s, 0, j);
      in.uv = interpolated2(s, 1, j);
      out[j - from] = w4(fs_image(m, in));
    }
  };
  if (!wgpu::fast_sampling(t, m.icon_sampler)) {
    twin(r.begin, r.end, s.out + r.begin);
  } else {
    const vec2 half = in.rect.zw() * 0.5f;
    const vec2 centre = in.rect.xy() + half;
    const float radius = min(in.radius, min(half.x, half.y));
    const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
    for_each_group(s, r.begin, r.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
      const LaneGroup g = lane_group(s, i);
      const F gx = interpolated_x(s, 1, g.fi) * tw - 0.5f, gy = interpolated_y(s, 1, g.fi) * th - 0.5f;
      if (!all(in_fast_range(gx, gy))) return twin(i, i + kLanes, out);
      F texel[4];
      sample_rgba(t, gx, gy, texel);
      const F px = interpolated_x(s, 0, g.fi), py = interpolated_y(s, 0, g.fi);
      const F d = sd_rounded_box_lanes(px, py, centre, half, radius);
      const F cover = vclamp(0.5f - d, 0.0f, 1.0f) * one_where(clip_mask(s, g.posx, in.bounds));
      const F a = texel[3] * in.tint.w * cover;
      store_rgba(out, texel[0] * in.tint.x * a, texel[1] * in.tint.y * a, texel[2] * in.tint.z * a, a);
    });
  }
  return r;
}

// What the rows of a picture share along x, one record per lane group: bilinear()'s columns and fractions
// along x, the rounded box's distance along x and the clip bounds' test along x.
struct ImageColumns {
  I x0, x1;       // clamped columns
  F nx, ax;       // 1 - fraction and fraction along x
  F qx, mx;       // sd_rounded_box's |px - centre.x| - half.x + r and its max with 0
  F clip;         // one_where of the clip bounds' test along x
  TexelColumns texels;  // the columns as the rows read them
  bool in_range;  // every lane's texel x within the fast reads' range
};

// fs_image for the rows of a call whose texel y and position y do not move along x (zero steps) and which
// share the flat inputs and the x of both: their columns are worked out once, each row's part along y
// once in lanes that all hold the same value (for spans of up to 64 pixels). False, with nothing written,
// for other spans; else `first` is the first row's result.
inline bool image_rows(const FragmentSpan& s, const Scope& m, SpanWritten& first) {
  constexpr uint32_t kMaxPixels = 64, kMaxGroups = kMaxPixels / kLanes;
  if (!(s.step[0].y == 0.0f && s.step[1].y == 0.0f) || s.count > kMaxPixels) return false;
  const uint32_t x_bits = std::bit_cast<uint32_t>(s.varying[0].x), u_bits = std::bit_cast<uint32_t>(s.varying[1].x);
  for (uint32_t k = 1; k < s.rows; ++k) {
    const Vec4f* v = s.varying + std::size_t(k) * s.row_varyings;
    if (std::bit_cast<uint32_t>(v[0].x) != x_bits || std::bit_cast<uint32_t>(v[1].x) != u_bits ||
        !same_records(v + 2, s.varying + 2, 4))
      return false;
  }
  const wgpu::TextureData t = *m.image_tex;
  const BoundsSetup bounds = s.setup ? setup_of<BoundsSetup>(s) : bounds_setup(s, s.varying[5]);
  const PixelsAlongX along = pixels_along_x(s, bounds);
  ImageOut in;
  in.rect = v4(s.varying[2]);
  in.tint = v4(s.varying[3]);
  in.radius = s.varying[4].x;
  in.bounds = v4(s.varying[5]);
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  const float radius = min(in.radius, min(half.x, half.y));
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  const vec4 tint = in.tint;
  const I stride = splat_i(static_cast<int32_t>(t.row_bytes));
  const F k255 = splat(1.0f / 255.0f), zero = splat(0.0f);
  alignas(64) ImageColumns columns[kMaxGroups];
  bool have_columns = false;
  int32_t first_x = 0, last_x = 0;  // the columns the rows read
  FragmentSpan row = s;
  row.rows = 1;
  for (uint32_t k = 0; k < s.rows; ++k) {
    row.y = s.y + static_cast<int32_t>(k);
    row.varying = s.varying + std::size_t(k) * s.row_varyings;
    row.out = s.out + std::size_t(k) * s.row_stride;
    const bool inside = row_within_bounds(row, bounds);
    const SpanWritten r{inside ? along.begin : 0, inside ? along.end : 0};
    if (k == 0) first = r;
    if (s.rows > 1) s.written[k] = r;
    if (r.begin == r.end) continue;
    if (!have_columns) {
      have_columns = true;
      for (uint32_t i = along.begin, j = 0; i < along.end; i += kLanes, ++j) {
        const LaneGroup g = lane_group(row, i);
        const F gx = interpolated_x(row, 1, g.fi) * tw - 0.5f;
        ImageColumns& c = columns[j];
        c.in_range = all((gx > -1e7f) & (gx < 1e7f));
        const BilinearAxis x = bilinear_axis(gx, t.width);
        c.x0 = x.lo, c.x1 = x.hi, c.nx = x.n, c.ax = x.a;
        texel_columns(c.x0, c.x1, c.texels);
        c.qx = vabs(interpolated_x(row, 0, g.fi) - centre.x) - half.x + radius;
        c.mx = vmax(c.qx, zero);
        c.clip = one_where((splat(in.bounds.x) <= g.posx) & (g.posx <= splat(in.bounds.z)));
      }
      const uint32_t last = (along.end - along.begin - 1) / kLanes;
      first_x = std::min(columns[0].x0[0], columns[last].x0[kLanes - 1]);
      last_x = std::max(columns[0].x1[0], columns[last].x1[kLanes - 1]);
    }
    // The row's y in every lane: varying.y + fi * step.y with a zero step is the same for all of them, and
    // so is all that bilinear() and the rounded box make of it.
    const F fi0 = splat(0.0f);
    const F gy = interpolated_y(row, 1, fi0) * th - 0.5f;
    const bool row_in_range = all((gy > -1e7f) & (gy < 1e7f));
    const BilinearAxis along_y = bilinear_axis(gy, t.height);
    const F ay = along_y.a, ny = along_y.n;
    const I row0 = along_y.lo * stride, row1 = along_y.hi * stride;
    const uint8_t* top = t.pixels + row0[0];
    const uint8_t* bottom = t.pixels + row1[0];
    const F qy = vabs(interpolated_y(row, 0, fi0) - centre.y) - half.y + radius, my = vmax(qy, zero);
    const float py = static_cast<float>(row.y) + 0.5f;
    const bool clip_row = in.bounds.y <= py && py <= in.bounds.w;
    if (k + 1 < s.rows) prefetch_next_rows(t, s.varying[std::size_t(k + 1) * s.row_varyings + 1].y * th - 0.5f, first_x, last_x);
    auto twin = [&](uint32_t from, uint32_t to, wgpu::Vec4f* out) {
      ImageOut at = in;
      for (uint32_t j = from; j < to; ++j) {
        at.position = frag_position(row, j);
        at.px = interpolated2(row, 0, j);
        at.uv = interpolated2(row, 1, j);
        out[j - from] = w4(fs_image(m, at));
      }
    };
    uint32_t j = 0;
    for_each_group(row, r.begin, r.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
      const ImageColumns& c = columns[j++];
      if (!(c.in_range && row_in_range)) return twin(i, i + kLanes, out);
      const Bilinear b{row0, row1, c.x0, c.x1, c.nx * ny * k255, c.ax * ny * k255, c.nx * ay * k255, c.ax * ay * k255};
      F texel[4];
      sample_rgba_rows(t, b, top, bottom, c.texels, texel);
      const F d = vsqrt(c.mx * c.mx + my * my) + vmin(vmax(c.qx, qy), zero) - radius;
      const F cover = vclamp(0.5f - d, 0.0f, 1.0f) * (clip_row ? c.clip : zero);
      const F a = texel[3] * tint.w * cover;
      store_rgba(out, texel[0] * tint.x * a, texel[1] * tint.y * a, texel[2] * tint.z * a, a);
    });
  }
  return true;
}

}  // namespace

SpanWritten native_fs_image(const FragmentSpan& s) {
  const Scope m = scope_of(s.resources);
  SpanWritten first;
  if (wgpu::fast_sampling(*m.image_tex, m.icon_sampler) && image_rows(s, m, first)) return first;
  return each_row(s, native_fs_image_row);
}
