// fs_rect's loops: a rounded rectangle, flat, with a gradient or the wave field, soft or with a border.
// Compiled once per lane width (lane_width.hpp), on top of span_lanes.hpp.
#pragma once

#include "span_lanes.hpp"

namespace {

// The fill of fs_rect by its fill code (grad.x): each has loops of its own.
enum class RectFill { Flat, Linear, Radial, Wave };

// sin for the wave field: x is brought into [-pi, pi] with a two-part 2 pi, folded into [-pi/2, pi/2] and
// evaluated with the odd Taylor polynomial to x^11 (error below 6e-8 there; the wave field's phases stay
// below a few hundred radians, where the reduction loses less than 1e-5). For N lane groups at once, each
// step taken on all of them before the next, so that their long chains of dependent steps overlap (one
// group's chain is longer than the processor looks ahead).
template <int N>
[[gnu::always_inline]] inline void sin_groups(const F (&x)[N], F (&out)[N]) {
  F q[N], r[N], r2[N], p[N];
  for (int j = 0; j < N; ++j) {
    const F q0 = x[j] * 0.15915494309f;
    const F half = reinterpret_cast<F>((reinterpret_cast<I>(q0) & splat_i(INT32_MIN)) | reinterpret_cast<I>(splat(0.5f)));
    q[j] = to_f(truncate_i(q0 + half));  // round(x / 2 pi), for |x| below 2^22
  }
  for (int j = 0; j < N; ++j) r[j] = x[j] - q[j] * 6.28125f - q[j] * 0.0019353071795864769f;
  const F half_pi = splat(1.57079632679f), pi = splat(3.14159265359f);
  for (int j = 0; j < N; ++j) r[j] = select(r[j] > half_pi, pi - r[j], r[j]);
  for (int j = 0; j < N; ++j) r[j] = select(r[j] < -half_pi, -pi - r[j], r[j]);
  for (int j = 0; j < N; ++j) r2[j] = r[j] * r[j];
  for (int j = 0; j < N; ++j) p[j] = splat(-2.5052108e-8f) * r2[j] + 2.7557319e-6f;  // -1/11!, 1/9!
  for (int j = 0; j < N; ++j) p[j] = p[j] * r2[j] + -1.9841270e-4f;                  // -1/7!
  for (int j = 0; j < N; ++j) p[j] = p[j] * r2[j] + 8.3333333e-3f;                   // 1/5!
  for (int j = 0; j < N; ++j) p[j] = p[j] * r2[j] + -1.6666667e-1f;                  // -1/3!
  for (int j = 0; j < N; ++j) out[j] = r[j] + p[j] * r2[j] * r[j];
}
[[gnu::always_inline]] inline F sin_lanes(F x) {
  const F in[1] = {x};
  F out[1];
  sin_groups<1>(in, out);
  return out[0];
}

// wave_field in three parts: what depends on the pixel's x alone, on its y alone, and the rest. A call
// of several rows that share their x (RectColumns) works out the first once per column.
struct WaveColumn {
  F wpx;      // uv.x * aspect
  F swell;    // sin(wp.x * 1.3 + t) * 0.1
  F along;    // wp.x * 0.9
  F fade;     // the fade towards the left, times the intensity
};
struct WaveRow {
  F wpy;      // uv.y
  F swell;    // sin(wp.y * 2.2 - 2 t) * 0.16
  F along;    // wp.y * 0.45
  F warmth;   // wp.y * 0.3
};

// gradient_dither at the pixels of a group of the row: posx holds their centres, truncated as the twin
// truncates the position (on every row, above the target's too, where that is not the floor).
[[gnu::always_inline]] inline F gradient_dither_lanes(F posx, const FragmentSpan& row) {
  const int32_t y = static_cast<int32_t>(static_cast<float>(row.y) + 0.5f);
  const I v = truncate_i(posx) ^ y;
  const I m = ((v & 1) << 3) | (v & 2) | (((y & 1) << 2) | ((y >> 1) & 1));
  return (to_f(m) - 7.5f) * 0.000244140625f;
}

[[gnu::always_inline]] inline vec2 wave_res(const RectOut& in) { return max(in.rect.zw(), vec2{1, 1}); }

[[gnu::always_inline]] inline WaveColumn wave_column(F px, const RectOut& in) {
  const vec2 res = wave_res(in);
  const float aspect = res.x / max(res.y, 1.0f);
  const float wt = in.grad.y * 0.12f;
  const F relx = vclamp((px - in.rect.x) / splat(res.x), 0.0f, 1.0f);
  const F uvx = relx;
  const F wpx = uvx * aspect;
  const F fade = smoothstep_lanes(0.0f, 0.7f, uvx + 0.15f) * 0.9f * in.grad.z;
  return {wpx, sin_lanes(wpx * 1.3f + wt) * 0.1f, wpx * 0.9f, fade};
}

[[gnu::always_inline]] inline WaveRow wave_row(F py, const RectOut& in) {
  const vec2 res = wave_res(in);
  const float wt = in.grad.y * 0.12f;
  const F rely = vclamp((py - in.rect.y) / splat(res.y), 0.0f, 1.0f);
  const F uvy = 1.0f - rely;
  const F wpy = uvy;
  return {wpy, sin_lanes(wpy * 2.2f - 2.0f * wt) * 0.16f, wpy * 0.45f, wpy * 0.3f};
}

// wave_field's colour at N groups of kLanes pixels (r, g, b, a) from their columns' and row's parts, each
// step taken on all the groups before the next (as sin_groups).
template <int N>
[[gnu::always_inline]] inline void wave_field_groups(const WaveColumn (&x)[N], const WaveRow& y, const RectOut& in,
                                                     F (&body)[N][4]) {
  F phase[N], shifted[N], height[N], slope[N], ridge[N], lit[N], crest[N], warm[N];
  for (int j = 0; j < N; ++j) {
    const F warp = y.swell + x[j].swell;
    phase[j] = (x[j].along + y.along + warp) * 26.0f;
  }
  for (int j = 0; j < N; ++j) shifted[j] = phase[j] + 1.57079632679f;
  sin_groups<N>(phase, height);
  sin_groups<N>(shifted, slope);
  for (int j = 0; j < N; ++j) {
    const F r = smoothstep_lanes(-0.6f, 1.0f, height[j]);
    ridge[j] = r * r;
  }
  for (int j = 0; j < N; ++j) {
    const F shade = slope[j] * 0.5f + 0.5f;
    lit[j] = 0.25f + 0.75f * shade;
    const F c = vmax(shade - 0.7f, splat(0.0f)) * 3.0f * ridge[j];
    crest[j] = c * c;
  }
  for (int j = 0; j < N; ++j) warm[j] = smoothstep_lanes(0.2f, 1.1f, x[j].wpx + y.warmth - 0.4f);
  const float cyan[3] = {0.35f, 0.92f, 0.98f}, gold[3] = {0.99f, 0.92f, 0.20f}, white[3] = {0.98f, 0.99f, 1.0f};
  const float fill[3] = {in.fill.x, in.fill.y, in.fill.z};
  for (int ch = 0; ch < 3; ++ch) {
    F col[N];
    for (int j = 0; j < N; ++j) {
      const F tint = cyan[ch] + (gold[ch] - cyan[ch]) * warm[j];
      col[j] = tint * ridge[j] * lit[j];
    }
    for (int j = 0; j < N; ++j) col[j] = col[j] + white[ch] * crest[j] * 0.6f;
    for (int j = 0; j < N; ++j) col[j] = col[j] * x[j].fade;
    for (int j = 0; j < N; ++j) body[j][ch] = vclamp(fill[ch] + col[j], 0.0f, 1.0f);
  }
  for (int j = 0; j < N; ++j) body[j][3] = broadcast(in.fill.w);
}
[[gnu::always_inline]] inline void wave_field_lanes(const WaveColumn& x, const WaveRow& y, const RectOut& in, F body[4]) {
  const WaveColumn xs[1] = {x};
  F b[1][4];
  wave_field_groups<1>(xs, y, in, b);
  for (int c = 0; c < 4; ++c) body[c] = b[0][c];
}

// The parts of fs_rect that depend on the pixel's x alone, for a call of several rows that all have the
// same varying x, step and window along x: worked out once for the call instead of on every row. Pixel
// i's are at [i], up to a group past the span (its last group reaches beyond it). Along a row y is the
// same in every lane (the varying's y does not step along x), so its parts are worked out once per row.
constexpr uint32_t kColumnsHeld = 128;  // pixels of a row (a tile is 64 wide)
struct RectColumns {
  static constexpr uint32_t kSize = kColumnsHeld + 2 * kLanes;
  alignas(64) float qx[kSize];    // sd_rounded_box's q.x
  alignas(64) float mx2[kSize];   // and m.x * m.x
  alignas(64) float root[kSize];  // sqrt(m.x * m.x), the root on rows where m.y * m.y is +0
  alignas(64) int32_t clip[kSize];  // clip_cover along x as a lane mask
  // The wave field's parts along x (WaveColumn).
  alignas(64) float wpx[kSize], swell[kSize], along[kSize], fade[kSize];
};

// Fills `c` for the rows of `s`; false where they do not share their x or are too wide to hold. Only the
// columns the rows can shade are worked out: those of the call's window inside the bounds along x (the
// same on every row of the call), and as far past them as the last lane group of a row reads.
inline bool rect_columns(const FragmentSpan& s, const RectOut& in, const BoundsSetup& bounds, RectColumns& c) {
  if (s.rows < 2 || s.count > kColumnsHeld || s.step[0].y != 0.0f) return false;
  const uint32_t vx = std::bit_cast<uint32_t>(s.varying[0].x);
  for (uint32_t k = 1; k < s.rows; ++k)
    if (std::bit_cast<uint32_t>(s.varying[std::size_t(k) * s.row_varyings].x) != vx) return false;
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  const float radius = min(in.params.x, min(half.x, half.y));
  const bool wave = in.grad.x > 2.5f;
  const PixelsAlongX along = pixels_along_x(s, bounds);
  if (along.begin >= along.end) return true;
  for (uint32_t i = along.begin; i + 1 < along.end + kLanes; i += kLanes) {
    const LaneGroup g = lane_group(s, i);
    const F px = interpolated_x(s, 0, g.fi);
    const BoxAxis x = box_axis(px, centre.x, half.x, radius);
    store_f(c.qx + i, x.q);
    store_f(c.mx2 + i, x.m2);
    store_f(c.root + i, vsqrt(x.m2));
    const I clip = clip_columns(g.posx, in.bounds);
    std::memcpy(c.clip + i, &clip, sizeof clip);
    if (wave) {
      const WaveColumn w = wave_column(px, in);
      store_f(c.wpx + i, w.wpx), store_f(c.swell + i, w.swell), store_f(c.along + i, w.along);
      store_f(c.fade + i, w.fade);
    }
  }
  return true;
}

// fs_rect over the rows of a call, with the flat inputs, bounds and gradient direction of `setup`. Each
// combination of fill, softness and border is a loop of its own: what depends neither on the pixel nor on
// the row is worked out once for the call, what depends on the row alone once per row.
template <RectFill Fill, bool Soft, bool Border>
SpanWritten rect_rows(const FragmentSpan& s, const RectSetup& setup) {
  constexpr bool kGradient = Fill == RectFill::Linear || Fill == RectFill::Radial;
  const RectOut& in = setup.in;
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  const float radius = min(in.params.x, min(half.x, half.y));
  const float soft = in.params.z, bw = in.params.y;
  float dirx = 0, diry = 0, denom = 1;
  vec2 rad_den{1, 1};
  if constexpr (Fill == RectFill::Linear) {
    dirx = setup.axis.dirx, diry = setup.axis.diry, denom = setup.axis.denom;
  } else if constexpr (Fill == RectFill::Radial) {
    rad_den = max(half, vec2{0.001f, 0.001f});
  }
  const float fill[4] = {in.fill.x, in.fill.y, in.fill.z, in.fill.w};
  const float fill2[4] = {in.fill2.x, in.fill2.y, in.fill2.z, in.fill2.w};
  const float border[4] = {in.border.x, in.border.y, in.border.z, in.border.w};
  // The group's colour from its distance d and clip; `wave` gives the wave field's body, `dither` a
  // gradient's offsets (gradient_dither_lanes).
  auto shade = [&](wgpu::Vec4f* out, F px, F py, F dither, F d, I clip, auto&& wave) __attribute__((always_inline)) {
    F cover;
    if constexpr (Soft) {
      cover = 1.0f - smoothstep_lanes(-soft * 0.5f, soft * 0.5f, d);
    } else {
      cover = vclamp(0.5f - d, 0.0f, 1.0f);
    }
    cover = cover * one_where(clip);
    F body[4];
    if constexpr (Fill == RectFill::Flat) {
      for (int c = 0; c < 4; ++c) body[c] = broadcast(fill[c]);
    } else if constexpr (Fill == RectFill::Wave) {
      wave(body);
    } else {
      F t;
      if constexpr (Fill == RectFill::Linear) {
        t = ((px - centre.x) * dirx + (py - centre.y) * diry) / splat(denom) + 0.5f;
      } else {
        const F ux = (px - centre.x) / splat(rad_den.x), uy = (py - centre.y) / splat(rad_den.y);
        t = vsqrt(ux * ux + uy * uy);
      }
      t = vclamp(t, 0.0f, 1.0f);
      for (int c = 0; c < 4; ++c) body[c] = fill[c] + (fill2[c] - fill[c]) * t;
      for (int c = 0; c < 3; ++c) body[c] = vclamp(body[c] + dither, 0.0f, 1.0f);
    }
    if constexpr (Border) {
      const F inner = vclamp(0.5f - (d + bw), 0.0f, 1.0f);
      for (int c = 0; c < 4; ++c) body[c] = border[c] + (body[c] - border[c]) * inner;
    }
    const F a = body[3] * cover;
    store_rgba(out, body[0] * a, body[1] * a, body[2] * a, a);
  };
  RectColumns held;
  const RectColumns* columns = rect_columns(s, in, setup.bounds, held) ? &held : nullptr;
  return each_row(s, [&](const FragmentSpan& row) __attribute__((always_inline)) {
    const SpanWritten r = within_bounds(row, setup.bounds);
    if (r.begin >= r.end) return r;
    if (!columns) {
      for_each_group(row, r.begin, r.end, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
        const LaneGroup g = lane_group(row, i);
        const F px = interpolated_x(row, 0, g.fi), py = interpolated_y(row, 0, g.fi);
        const F d = sd_rounded_box_lanes(px, py, centre, half, radius);
        F dither{};
        if constexpr (kGradient) dither = gradient_dither_lanes(g.posx, row);
        shade(out, px, py, dither, d, clip_mask(row, g.posx, in.bounds), [&](F body[4]) __attribute__((always_inline)) {
          wave_field_lanes(wave_column(px, in), wave_row(py, in), in, body);
        });
      });
      return r;
    }
    // The row's y, the same in every lane (fi * step.y is a zero of the step's sign for every fi >= 0).
    const F py = interpolated_y(row, 0, splat(0.0f));
    const BoxAxis y = box_axis(py, centre.y, half.y, radius);
    const I row_clip = clip_row(row, in.bounds);
    WaveRow wave_y{};
    if constexpr (Fill == RectFill::Wave) wave_y = wave_row(py, in);
    const RectColumns& c = *columns;
    // Where m.y * m.y is +0, m.x * m.x + m.y * m.y is m.x * m.x itself (never -0), whose root is held.
    const auto wave_x = [&](uint32_t i) __attribute__((always_inline)) {
      return WaveColumn{load_f(c.wpx + i), load_f(c.swell + i), load_f(c.along + i), load_f(c.fade + i)};
    };
    auto shade_row = [&](auto straight) __attribute__((always_inline)) {
      const auto group = [&](uint32_t i, wgpu::Vec4f* out, auto&& wave) __attribute__((always_inline)) {
        const F qx = load_f(c.qx + i);
        const F root = decltype(straight)::value ? load_f(c.root + i) : vsqrt(load_f(c.mx2 + i) + y.m2);
        const F d = root + vmin(vmax(qx, y.q), splat(0.0f)) - radius;
        I clip;
        std::memcpy(&clip, c.clip + i, sizeof clip);
        F px{}, dither{};
        if constexpr (kGradient) {
          const LaneGroup g = lane_group(row, i);
          px = interpolated_x(row, 0, g.fi);
          dither = gradient_dither_lanes(g.posx, row);
        }
        shade(out, px, py, dither, d, clip & row_clip, wave);
      };
      uint32_t i = r.begin;
      if constexpr (Fill == RectFill::Wave) {
        // The wave field two groups at a time.
        for (; i + 2 * kLanes <= r.end; i += 2 * kLanes) {
          const WaveColumn x[2] = {wave_x(i), wave_x(i + kLanes)};
          F body[2][4];
          wave_field_groups<2>(x, wave_y, in, body);
          for (uint32_t j = 0; j < 2; ++j)
            group(i + j * kLanes, row.out + i + j * kLanes, [&](F b[4]) __attribute__((always_inline)) {
              for (int ch = 0; ch < 4; ++ch) b[ch] = body[j][ch];
            });
        }
      }
      for_each_group(row, i, r.end, [&](uint32_t g, wgpu::Vec4f* out) __attribute__((always_inline)) {
        group(g, out, [&](F body[4]) __attribute__((always_inline)) { wave_field_lanes(wave_x(g), wave_y, in, body); });
      });
    };
    if (std::bit_cast<uint32_t>(y.m2[0]) == 0) {
      shade_row(std::true_type{});
    } else {
      shade_row(std::false_type{});
    }
    return r;
  });
}

template <RectFill Fill>
SpanWritten rect_rows_fill(const FragmentSpan& s, const RectSetup& setup) {
  const bool soft = setup.in.params.z > 0.0f, border = setup.in.params.y > 0.0f;
  if (soft) return border ? rect_rows<Fill, true, true>(s, setup) : rect_rows<Fill, true, false>(s, setup);
  return border ? rect_rows<Fill, false, true>(s, setup) : rect_rows<Fill, false, false>(s, setup);
}

// The rows of a call with the setup's flat inputs; a NaN fill code, which the twin decides pixel by pixel,
// goes through the twin.
inline SpanWritten rect_rows_any(const FragmentSpan& s, const RectSetup& setup) {
  const float k = setup.in.grad.x;
  if (k < 0.5f) return rect_rows_fill<RectFill::Flat>(s, setup);
  if (k > 2.5f) return rect_rows_fill<RectFill::Wave>(s, setup);
  if (k < 1.5f) return rect_rows_fill<RectFill::Linear>(s, setup);
  if (k >= 1.5f) return rect_rows_fill<RectFill::Radial>(s, setup);
  return each_row(s, [&](const FragmentSpan& row) {
    const SpanWritten r = within_bounds(row, setup.bounds);
    RectOut at = setup.in;
    for (uint32_t i = r.begin; i < r.end; ++i) {
      at.position = frag_position(row, i);
      at.px = interpolated2(row, 0, i);
      row.out[i] = w4(fs_rect(at));
    }
    return r;
  });
}

}  // namespace

SpanWritten native_fs_rect(const FragmentSpan& s) {
  // A rectangle's rows take their bounds along x, flat inputs and gradient direction from the setup
  // (prepare_rect) where the device hands one, reading the flat inputs in place (a copy of them, read back
  // at once, stalled on its stores). A row without one makes its own, as prepare_rect would from it.
  if (s.setup) return rect_rows_any(s, setup_of<RectSetup>(s));
  return each_row(s, [](const FragmentSpan& row) {
    wgpu::SpanSetup own;
    prepare_rect(row, own);
    FragmentSpan one = row;
    one.setup = &own;
    return rect_rows_any(one, setup_of<RectSetup>(one));
  });
}
