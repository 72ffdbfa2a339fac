// The mask loops: fs_icon over the icon atlas's alpha, fs_glyph over the one-byte glyph atlas.
// Compiled once per lane width (lane_width.hpp), on top of span_lanes.hpp.
#pragma once

#include "span_lanes.hpp"

namespace {

// What the rows of a glyph or icon quad share along x, one record per lane group of the row's pixels: the
// columns each lane reads and their weights along x, as bilinear() works them out, and the clip bounds'
// test along x. The rows of a quad differ only in the texel row they read, which along a row is the same
// for every lane (the texel coordinate's y does not move along x), so their part of the read is worked
// out once per row, in scalars.
struct MaskColumns {
  I x0, x1;       // clamped columns
  I lane;         // x0 - first: where each lane's texel lies in a run read from column first
  F nx, ax;       // 1 - fraction and fraction along x
  F clip;         // one_where of the clip bounds' test along x
  int32_t first;  // lane 0's column
  bool in_range;  // every lane's texel x within the fast reads' range
  bool runs;      // a glyph's texels can be read as runs of bytes from column first
  bool in_order;  // and lane l's texel is the run's l-th (a glyph drawn at its atlas size): no permute
  bool whole_x;   // every lane's fraction along x is 0
  bool unclipped; // every lane's clip is 1, which leaves the coverage it multiplies as it is
};

// The twin's clip row test, bilinear() and sample_red along y for a row whose texel y is gy.
struct MaskRow {
  int32_t top, bottom;  // byte offsets of the texel rows read
  float ny, ay;         // 1 - fraction and fraction along y
  bool in_range;        // gy within the fast reads' range
  bool whole_y;         // the fraction along y is 0
  bool clip_row;        // the pixel centres' y lies within the clip bounds
};

[[gnu::always_inline]] inline MaskColumns mask_columns(const FragmentSpan& s, const wgpu::TextureData& t,
                                                         const vec4& bounds, float tw, uint32_t i) {
  const LaneGroup g = lane_group(s, i);
  const F gx = interpolated_x(s, 0, g.fi) * tw - 0.5f;
  MaskColumns c;
  c.in_range = all((gx > -1e7f) & (gx < 1e7f));
  const BilinearAxis x = bilinear_axis(gx, t.width);
  c.x0 = x.lo, c.x1 = x.hi, c.nx = x.n, c.ax = x.a;
  c.first = c.x0[0];
  c.lane = c.x0 - c.first;
#if ORVL_LANES >= 8
  const I runs = (c.lane >= 0) & (c.lane < kLanes);
#else
  const I runs = c.lane == lane_index_i();
#endif
  c.runs = c.first + kLanes < static_cast<int32_t>(t.width) && all(runs & (c.x1 == c.x0 + 1));
  c.in_order = c.runs && all(c.lane == lane_index_i());
  c.whole_x = all(c.ax == 0.0f);
  const I clip = (splat(bounds.x) <= g.posx) & (g.posx <= splat(bounds.z));
  c.clip = one_where(clip);
  c.unclipped = all(clip);
  return c;
}

[[gnu::always_inline]] inline MaskRow mask_row(const FragmentSpan& s, const wgpu::TextureData& t,
                                                 const vec4& bounds, float th) {
  // Every lane's y: varying.y + fi * step.y with a zero step is varying.y (or +0 for a -0), the same
  // for all of them, and so is what the twin makes of it.
  const float gy = (s.varying[0].y + 0.0f * s.step[0].y) * th - 0.5f;
  MaskRow r{};
  r.in_range = gy > -1e7f && gy < 1e7f;
  const float py = static_cast<float>(s.y) + 0.5f;
  r.clip_row = bounds.y <= py && py <= bounds.w;
  if (!r.in_range) return r;
  // bilinear()'s steps along y, one lane's worth.
  using wgpu::native_detail::clamp_i, wgpu::native_detail::floor_i;
  const int32_t by = floor_i(gy), hm = static_cast<int32_t>(t.height) - 1;
  r.ay = gy - static_cast<float>(by);
  r.ny = 1.0f - r.ay;
  r.whole_y = r.ay == 0.0f;
  const uint32_t stride = static_cast<uint32_t>(t.row_bytes);
  r.top = static_cast<int32_t>(static_cast<uint32_t>(clamp_i(by, hm)) * stride);
  r.bottom = static_cast<int32_t>(static_cast<uint32_t>(clamp_i(by + 1, hm)) * stride);
  return r;
}

// sample_red at the lanes of columns c on row r. A weight whose fraction is 0 is +-0, its texel's
// product +-0 (texels are finite and not negative), and adding it to the sum before it, which is at least
// +0 (texel 00's weight is above 0), leaves that sum's bits as they are: those texels are not read.
// InOrder: c.in_order, the runs' bytes already in their lanes.
template <bool InOrder = false>
[[gnu::always_inline]] inline F glyph_texel(const wgpu::TextureData& t, const MaskColumns& c, const MaskRow& r) {
  const F ny = splat(r.ny), ay = splat(r.ay), k = splat(1.0f / 255.0f);
  if (c.runs) {
    const uint8_t* r0 = t.pixels + r.top + c.first;
    const uint8_t* r1 = t.pixels + r.bottom + c.first;
#if ORVL_LANES >= 8
    auto at = [&](const uint8_t* p) __attribute__((always_inline)) {
      return InOrder ? bytes_to_f(p) : permute(bytes_to_f(p), c.lane);
    };
#else
    auto at = [](const uint8_t* p) __attribute__((always_inline)) { return bytes_to_f(p); };
#endif
    // Each weight worked out where it is used: the ones left out need not be.
    F sum = at(r0) * (c.nx * ny * k);
    if (!c.whole_x) sum = sum + at(r0 + 1) * (c.ax * ny * k);
    if (!r.whole_y) {
      sum = sum + at(r1) * (c.nx * ay * k);
      if (!c.whole_x) sum = sum + at(r1 + 1) * (c.ax * ay * k);
    }
    return sum;
  }
  const F w00 = c.nx * ny * k, w10 = c.ax * ny * k, w01 = c.nx * ay * k, w11 = c.ax * ay * k;
  const I row0 = splat_i(r.top), row1 = splat_i(r.bottom);
  return to_f(gather8(t.pixels, row0 + c.x0)) * w00 + to_f(gather8(t.pixels, row0 + c.x1)) * w10 +
         to_f(gather8(t.pixels, row1 + c.x0)) * w01 + to_f(gather8(t.pixels, row1 + c.x1)) * w11;
}

// fs_glyph's rows of a call for mask_rows, its checks made. A glyph is mostly rows of one lane group and a
// pixel or two more, some 14 rows of them: each row's part of the read along y is worked out kLanes rows at
// a time in lanes, with mask_row's steps lane by lane, and a row's last 1 - 3 pixels (when the row leaves
// so few after its whole groups) are shaded down the rows, one column at a time, kLanes rows to a vector
// with that column's steps, where one by one or as a whole group into scratch cost more per pixel.
inline void glyph_rows(const FragmentSpan& s, const Scope& m, const wgpu::TextureData& t, float tw, float th,
                       const BoundsSetup& bounds, const PixelsAlongX& along, IconOut in, SpanWritten& first) {
  constexpr uint32_t kMaxGroups = 64 / kLanes, kColumnTail = 3;
  const uint32_t tail = along.begin + (along.end - along.begin) / kLanes * kLanes;
  const bool column_tail = along.end - tail <= kColumnTail;
  const uint32_t groups_end = column_tail ? tail : along.end;
  alignas(64) MaskColumns columns[kMaxGroups];
  bool have_columns = false;
  // Every lane's y: varying.y + fi * step.y with a zero step is varying.y + this, the same for all of them.
  const float zero_step = 0.0f * s.step[0].y;
  const I last_row = splat_i(static_cast<int32_t>(t.height) - 1), stride = splat_i(static_cast<int32_t>(t.row_bytes));
  const F zero = splat(0.0f), k255 = splat(1.0f / 255.0f);
  // Held here: the stores of the rows' results could change memory they are read from.
  const BoundsSetup row_bounds = bounds;
  SpanWritten* const written = s.rows > 1 ? s.written : nullptr;
  FragmentSpan one = s;
  one.rows = 1;
  const auto twin = [&](uint32_t k, uint32_t from, uint32_t to, wgpu::Vec4f* out) {
    one.y = s.y + static_cast<int32_t>(k);
    one.varying = s.varying + std::size_t(k) * s.row_varyings;
    for (uint32_t p = from; p < to; ++p) {
      in.position = frag_position(one, p);
      in.uv = interpolated2(one, 0, p);
      out[p - from] = w4(fs_glyph(m, in));
    }
  };
  for (uint32_t k0 = 0; k0 < s.rows; k0 += kLanes) {
    const uint32_t k1 = std::min<uint32_t>(s.rows, k0 + kLanes);
    uint32_t live = 0;  // the rows of k0 .. k1 - 1 with pixels to shade, a bit each
    for (uint32_t k = k0; k < k1; ++k) {
      // row_within_bounds at row y.
      const double cy = (s.y + static_cast<int32_t>(k)) + 0.5;
      const bool inside = row_bounds.along_x && row_bounds.y0 <= cy && cy <= row_bounds.y1;
      const SpanWritten r{inside ? along.begin : 0, inside ? along.end : 0};
      if (k == 0) first = r;
      if (written) written[k] = r;
      if (r.begin != r.end) live |= 1u << (k - k0);
    }
    if (!live) continue;
    if (!have_columns) {
      // The rows share the texel x (the varying's x and the step), so any row's columns are every row's.
      have_columns = true;
      for (uint32_t i = along.begin, j = 0; i < along.end; i += kLanes, ++j) columns[j] = mask_columns(s, t, in.bounds, tw, i);
    }
    // mask_row for each of the rows, a lane each (past k1 - 1 the last row again, read and not kept).
    alignas(64) float varying_y[kLanes];
    for (uint32_t l = 0; l < uint32_t(kLanes); ++l)
      varying_y[l] = s.varying[std::size_t(std::min(k0 + l, k1 - 1)) * s.row_varyings].y;
    const F gy = (load_f(varying_y) + zero_step) * th - 0.5f;
    const I by = floor_i(gy);
    const F ay = gy - to_f(by), ny = 1.0f - ay;
    const I top = clamp_i(by, last_row) * stride, bottom = clamp_i(by + 1, last_row) * stride;
    const F py = to_f(splat_i(s.y + static_cast<int32_t>(k0)) + lane_index_i()) + 0.5f;
    const I clip_rows = (splat(in.bounds.y) <= py) & (py <= splat(in.bounds.w));
    const I in_range = (gy > -1e7f) & (gy < 1e7f);
    uint32_t shaded = 0;  // the live rows read in lanes (the others go through the twin)
    for (uint32_t k = k0; k < k1; ++k) {
      const uint32_t l = k - k0;
      if (!(live >> l & 1)) continue;
      if (in_range[l]) {
        shaded |= 1u << l;
        continue;
      }
      twin(k, along.begin, along.end, s.out + std::size_t(k) * s.row_stride + along.begin);
    }
    if (!shaded) continue;
    alignas(64) float row_ny[kLanes], row_ay[kLanes];
    alignas(64) int32_t row_top[kLanes], row_bottom[kLanes], row_clip[kLanes];
    store_f(row_ny, ny), store_f(row_ay, ay);
    std::memcpy(row_top, &top, sizeof top), std::memcpy(row_bottom, &bottom, sizeof bottom);
    std::memcpy(row_clip, &clip_rows, sizeof clip_rows);
    // A group at a time down the rows, which keeps what the group's columns share at hand.
    for (uint32_t i = along.begin, j = 0; i < groups_end; i += kLanes, ++j) {
      const MaskColumns& c = columns[j];
      const bool whole = i + kLanes <= along.end;  // else shaded into scratch, its pixels in range kept
      for (uint32_t bits = shaded; bits; bits &= bits - 1) {
        const uint32_t l = static_cast<uint32_t>(std::countr_zero(bits)), k = k0 + l;
        wgpu::Vec4f* const to = s.out + std::size_t(k) * s.row_stride + i;
        alignas(64) std::byte scratch[sizeof(wgpu::Vec4f) * kLanes];
        wgpu::Vec4f* const out = whole ? to : reinterpret_cast<wgpu::Vec4f*>(scratch);
        if (!c.in_range) {
          twin(k, i, i + kLanes, out);
        } else {
          MaskRow row;
          row.top = row_top[l], row.bottom = row_bottom[l];
          row.ny = row_ny[l], row.ay = row_ay[l];
          row.in_range = true;
          row.whole_y = row.ay == 0.0f;
          row.clip_row = row_clip[l] != 0;
          const F texel = c.in_order ? glyph_texel<true>(t, c, row) : glyph_texel(t, c, row);
          // x * 1 is x, bit for bit (a NaN keeps its payload).
          const F covered = texel * in.tint.w;
          const F cov = row.clip_row && c.unclipped ? covered : covered * (row.clip_row ? c.clip : zero);
          store_rgba(out, in.tint.x * cov, in.tint.y * cov, in.tint.z * cov, cov);
        }
        if (!whole)
          for (uint32_t p = 0; p < along.end - i; ++p) store_pixel(to + p, out + p);
      }
    }
    if (!column_tail || tail == along.end) continue;
    const MaskColumns& c = columns[(tail - along.begin) / kLanes];
    if (!c.in_range) {
      for (uint32_t k = k0; k < k1; ++k)
        if (shaded >> (k - k0) & 1) twin(k, tail, along.end, s.out + std::size_t(k) * s.row_stride + tail);
      continue;
    }
    // As glyph_texel, the texels of a weight whose fraction is 0 are not read.
    const bool whole_y = all(ay == 0.0f);
    for (uint32_t i = tail; i < along.end; ++i) {
      const int l = static_cast<int>(i - tail);
      const F nx = splat(c.nx[l]), ax = splat(c.ax[l]);
      const I x0 = splat_i(c.x0[l]), x1 = splat_i(c.x1[l]);
      const bool whole_x = c.ax[l] == 0.0f;
      const F w00 = nx * ny * k255, w10 = ax * ny * k255, w01 = nx * ay * k255, w11 = ax * ay * k255;
      F texel = to_f(gather8(t.pixels, top + x0)) * w00;
      if (!whole_x) texel = texel + to_f(gather8(t.pixels, top + x1)) * w10;
      if (!whole_y) {
        texel = texel + to_f(gather8(t.pixels, bottom + x0)) * w01;
        if (!whole_x) texel = texel + to_f(gather8(t.pixels, bottom + x1)) * w11;
      }
      // The twin's clip factor is the column's 1 or 0 where the row is inside, else 0; a 1 where the row is
      // inside and the group unclipped leaves the coverage as it is, as the groups' multiply does.
      const F cov = texel * in.tint.w * select(clip_rows, splat(c.clip[l]), zero);
      alignas(64) wgpu::Vec4f pixels[kLanes];
      store_rgba(pixels, in.tint.x * cov, in.tint.y * cov, in.tint.z * cov, cov);
      for (uint32_t bits = shaded; bits; bits &= bits - 1) {
        const uint32_t row = static_cast<uint32_t>(std::countr_zero(bits));
        store_pixel(s.out + std::size_t(k0 + row) * s.row_stride + i, pixels + row);
      }
    }
  }
}

// fs_icon's rows of a call for mask_rows, its checks made.
inline void icon_rows(const FragmentSpan& s, const Scope& m, const wgpu::TextureData& t, float tw, float th,
                      const BoundsSetup& bounds, const PixelsAlongX& along, IconOut in, SpanWritten& first) {
  constexpr uint32_t kMaxGroups = 64 / kLanes;
  alignas(64) MaskColumns columns[kMaxGroups];
  TexelColumns texels[kMaxGroups];  // the columns as the rows read them
  bool have_columns = false;
  int32_t first_x = 0, last_x = 0;  // the columns the rows read
  FragmentSpan one = s;
  one.rows = 1;
  for (uint32_t k = 0; k < s.rows; ++k) {
    one.y = s.y + static_cast<int32_t>(k);
    one.varying = s.varying + std::size_t(k) * s.row_varyings;
    one.out = s.out + std::size_t(k) * s.row_stride;
    const bool inside = row_within_bounds(one, bounds);
    const SpanWritten r{inside ? along.begin : 0, inside ? along.end : 0};
    if (k == 0) first = r;
    if (s.rows > 1) s.written[k] = r;
    if (r.begin == r.end) continue;
    if (!have_columns) {
      have_columns = true;
      for (uint32_t i = along.begin, j = 0; i < along.end; i += kLanes, ++j) {
        columns[j] = mask_columns(one, t, in.bounds, tw, i);
        texel_columns(columns[j].x0, columns[j].x1, texels[j]);
      }
      const MaskColumns& last = columns[(along.end - along.begin - 1) / kLanes];
      first_x = std::min(columns[0].x0[0], last.x0[kLanes - 1]);
      last_x = std::max(columns[0].x1[0], last.x1[kLanes - 1]);
    }
    const MaskRow row = mask_row(one, t, in.bounds, th);
    if (k + 1 < s.rows)
      prefetch_next_rows(t, s.varying[std::size_t(k + 1) * s.row_varyings].y * th - 0.5f, first_x, last_x);
    const F zero = splat(0.0f);
    const auto twin = [&](uint32_t from, uint32_t to, wgpu::Vec4f* out) {
      for (uint32_t p = from; p < to; ++p) {
        in.position = frag_position(one, p);
        in.uv = interpolated2(one, 0, p);
        out[p - from] = w4(fs_icon(m, in));
      }
    };
    uint32_t j = 0;
    for_each_group(one, along.begin, along.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
      const uint32_t at = j++;
      const MaskColumns& c = columns[at];
      if (!(c.in_range && row.in_range)) return twin(i, i + kLanes, out);
      const F ny = splat(row.ny), ay = splat(row.ay), k255 = splat(1.0f / 255.0f);
      const F texel = sample_alpha_rows(t,
                                        {splat_i(row.top), splat_i(row.bottom), c.x0, c.x1, c.nx * ny * k255,
                                         c.ax * ny * k255, c.nx * ay * k255, c.ax * ay * k255},
                                        t.pixels + row.top, t.pixels + row.bottom, texels[at]);
      // x * 1 is x, bit for bit (a NaN keeps its payload).
      const F covered = texel * in.tint.w;
      const F cov = row.clip_row && c.unclipped ? covered : covered * (row.clip_row ? c.clip : zero);
      store_rgba(out, in.tint.x * cov, in.tint.y * cov, in.tint.z * cov, cov);
    });
  }
}

// fs_glyph over the one-byte glyph atlas or fs_icon over the icon atlas, the rows of a call at a time, for
// spans whose texel y does not move along x (a zero step) and whose rows share the flat inputs and the
// texel x: their columns are worked out once (for spans of up to 64 pixels, a tile's width). False, with
// nothing written, for other spans; else `first` is the first row's result.
template <bool Glyph>
bool mask_rows(const FragmentSpan& s, const Scope& m, const wgpu::TextureData& atlas, float tw, float th,
               SpanWritten& first) {
  constexpr uint32_t kMaxPixels = 64;
  if (!(s.step[0].y == 0.0f) || s.count > kMaxPixels) return false;
  const uint32_t x_bits = std::bit_cast<uint32_t>(s.varying[0].x);
  for (uint32_t k = 1; k < s.rows; ++k) {
    const Vec4f* v = s.varying + std::size_t(k) * s.row_varyings;
    if (std::bit_cast<uint32_t>(v[0].x) != x_bits || !same_records(v + 1, s.varying + 1, 2)) return false;
  }
  const wgpu::TextureData t = atlas;  // held here: the outputs' stores could change memory it is read from
  const BoundsSetup bounds = s.setup ? setup_of<BoundsSetup>(s) : bounds_setup(s, s.varying[2]);
  // within_bounds of every row: the same pixels along x (the rows share the bounds), or none.
  const PixelsAlongX along = pixels_along_x(s, bounds);
  IconOut in;
  in.tint = v4(s.varying[1]);
  in.bounds = v4(s.varying[2]);
  if constexpr (Glyph) glyph_rows(s, m, t, tw, th, bounds, along, in, first);
  else icon_rows(s, m, t, tw, th, bounds, along, in, first);
  return true;
}

// fs_glyph over the one-byte glyph atlas, fs_icon over the icon atlas's alpha.
template <bool Glyph>
SpanWritten native_fs_mask(const FragmentSpan& span) {
  const Scope m = scope_of(span.resources);
  const wgpu::TextureData& t = Glyph ? *m.image_tex : *m.icon_tex;
  const wgpu::SamplerData& sm = m.icon_sampler;
  const bool clamped = sm.linear_mag && sm.address_u == wgpu::NativeAddress::ClampToEdge &&
                       sm.address_v == wgpu::NativeAddress::ClampToEdge && t.pixels;
  const bool fast = Glyph ? clamped && t.layout == wgpu::TexelLayout::R8 : fast_sampling(t, sm);
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  SpanWritten first;
  if (fast && mask_rows<Glyph>(span, m, t, tw, th, first)) return first;
  return each_row(span, [&](const FragmentSpan& s) {
    const SpanWritten r = span_bounds(s, 2);
    IconOut in;
    in.tint = v4(s.varying[1]);
    in.bounds = v4(s.varying[2]);
    auto twin = [&](uint32_t from, uint32_t to, wgpu::Vec4f* out) {
      for (uint32_t j = from; j < to; ++j) {
        in.position = frag_position(s, j);
        in.uv = interpolated2(s, 0, j);
        out[j - from] = w4(Glyph ? fs_glyph(m, in) : fs_icon(m, in));
      }
    };
    if (!fast) {
      twin(r.begin, r.end, s.out + r.begin);
      return r;
    }
    for_each_group(s, r.begin, r.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
      const LaneGroup g = lane_group(s, i);
      const F gx = interpolated_x(s, 0, g.fi) * tw - 0.5f, gy = interpolated_y(s, 0, g.fi) * th - 0.5f;
      if (!all(in_fast_range(gx, gy))) return twin(i, i + kLanes, out);
      const F texel = Glyph ? sample_red(t, gx, gy) : sample_alpha(t, gx, gy);
      const F cov = texel * in.tint.w * one_where(clip_mask(s, g.posx, in.bounds));
      store_rgba(out, in.tint.x * cov, in.tint.y * cov, in.tint.z * cov, cov);
    });
    return r;
  });
}

}  // namespace

SpanWritten native_fs_icon(const FragmentSpan& s) { return native_fs_mask<false>(s); }
SpanWritten native_fs_glyph(const FragmentSpan& s) { return native_fs_mask<true>(s); }
