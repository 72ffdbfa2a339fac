// The full-screen passes' loop, for fs_blit, fs_down and fs_up: blit_loops.hpp, down_loops.hpp and
// up_loops.hpp each compile one of them at one lane width, in a unit of its own (under the sanitizers the
// three took over three minutes in one unit).
#pragma once

#include "source_rows.hpp"

namespace {

// fs_blit, fs_down and fs_up over the whole span, a row at a time; the rows of a call
// share their set-up and the texel rows they convert.
template <FullPass Kind>
SpanWritten native_fs_full(const FragmentSpan& call) {
  const Scope m = scope_of(call.resources);
  const wgpu::TextureData& t = *m.image_tex;
  constexpr auto twin = Kind == FullPass::Blit ? fs_blit : (Kind == FullPass::Down ? fs_down : fs_up);
  const SpanWritten wanted = window_of(call);
  const bool fast = wgpu::fast_sampling(t, m.icon_sampler);
  // uv spans the target (0..1, and the taps a few texels beyond), so the texel coordinates stay small.
  const vec2 h = texel_step(&t);
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  constexpr std::span<const Tap> taps = taps_of<Kind>();
  static_assert(2 * distinct_rows_of<Kind>() <= kMaxRows, "a pixel row's taps read more texel rows than are held");
  constexpr float divisor = Kind == FullPass::Down ? 8.0f : 12.0f;
  const float reach = h.x * (Kind == FullPass::Down ? 1.0f : 2.0f);
  // Along a row of a full-screen pass v does not change, so every tap reads the same two texel rows for
  // the whole span: they are converted once per run of pixels, and kept for the rows after it.
  // fs_down halves its source (EvenOdd); fs_up, at the blur chain's scale, doubles it.
  const bool doubled = Kind != FullPass::Down && enlarges_twice(call.step[0].x * tw);
  SourceRows rows;
  uint32_t reader = 0;
  auto full_row = [&](const FragmentSpan& s) __attribute__((always_inline)) {
    auto twins = [&](uint32_t from, uint32_t to, wgpu::Vec4f* out) {
      FullOut in;
      for (uint32_t j = from; j < to; ++j) {
        in.position = frag_position(s, j);
        in.uv = interpolated2(s, 0, j);
        out[j - from] = w4(twin(m, in));
      }
    };
    if (!fast) {
      twins(wanted.begin, wanted.end, s.out + wanted.begin);
      return wanted;
    }
    // The twin's sum of its taps in its order, each tap read by `read` (false: not served).
    auto sum_taps = [&](F u, F v, auto&& read, F sum[4]) __attribute__((always_inline)) {
      auto add = [&](auto index) __attribute__((always_inline)) {
        constexpr std::size_t k = decltype(index)::value;
        constexpr Tap tap = taps_of<Kind>()[k];
        F c[4];
        if (!read(k, u + h.x * tap.dx, v + h.y * tap.dy, c)) return false;
        for (int ch = 0; ch < 4; ++ch) {
          const F term = tap.weight == 1.0f ? c[ch] : c[ch] * tap.weight;
          sum[ch] = k == 0 ? term : sum[ch] + term;
        }
        return true;
      };
      const bool read_all = [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
        return (add(std::integral_constant<std::size_t, K>{}) && ...);
      }(std::make_index_sequence<taps.size()>{});
      if constexpr (Kind != FullPass::Blit)
        for (int ch = 0; ch < 4; ++ch) sum[ch] = sum[ch] / divisor;
      return read_all;
    };
    auto texel_reads = [&](std::size_t, F tu, F tv, F tap[4]) __attribute__((always_inline)) {
      sample_rgba(t, tu * tw - 0.5f, tv * th - 0.5f, tap);
      return true;
    };
    auto read_group = [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
      const F fi = splat(static_cast<float>(i)) + lane_index();
      const F u = interpolated_x(s, 0, fi), v = interpolated_y(s, 0, fi);
      // Far outside the target (no full-screen triangle gets there) the twin reads the edge texels.
      if (!all(in_fast_range(u * tw, v * th))) return twins(i, i + kLanes, out);
      F sum[4];
      sum_taps(u, v, texel_reads, sum);
      store_rgba(out, sum[0], sum[1], sum[2], sum[3]);
    };
    const float v = s.varying[0].y + 0.0f * s.step[0].y;
    if (Kind == FullPass::Blit || s.step[0].y != 0.0f || !(v * th > -1e7f && v * th < 1e7f)) {
      for_each_group(s, wanted.begin, wanted.end, read_group);
      return wanted;
    }
    TapRows tap_row[std::size(kUpTaps)];
    auto shade_runs = [&]<RowLayout layout>() __attribute__((always_inline)) {
      for (uint32_t from = wanted.begin; from < wanted.end; from += kRowRun) {
        const uint32_t to = std::min<uint32_t>(wanted.end, from + kRowRun);
        if (!hold_columns<layout>(rows, t, s.varying[0].x, s.step[0].x, -reach, reach, 1.0f, tw, from, to)) {
          for_each_group(s, from, to, read_group);
          continue;
        }
        for (std::size_t k = 0; k < taps.size(); ++k)
          tap_row[k] = tap_rows(rows, t, (v + h.y * taps[k].dy) * th - 0.5f, reader);
        convert_rows<layout>(rows, t);
        // The next pixel row reads the two rows below the lowest held (the reduction halves its source).
        if constexpr (Kind == FullPass::Down) {
          int32_t lowest = 0;
          for (std::size_t k = 0; k < taps.size(); ++k) lowest = std::max(lowest, rows.row[tap_row[k].bottom]);
          prefetch_source_rows(rows, t, lowest + 1, lowest + 2);
        }
        TapRun tap_run[taps.size()];
        for (std::size_t k = 0; k < taps.size(); ++k)
          tap_run[k] = {rows.texel[tap_row[k].top][0], rows.texel[tap_row[k].bottom][0], tap_row[k].ay};
        for_each_group(s, from, to, [&](uint32_t i, wgpu::Vec4f* out) __attribute__((always_inline)) {
          const F fi = splat(static_cast<float>(i)) + lane_index();
          const F u = interpolated_x(s, 0, fi), vl = interpolated_y(s, 0, fi);
          F sum[4];
          if (!all(in_fast_range(u * tw, vl * th)) || !cached_taps<Kind, layout>(rows, tap_run, u, h.x, tw, sum))
            return read_group(i, out);
          if constexpr (Kind != FullPass::Blit)
            for (int ch = 0; ch < 4; ++ch) sum[ch] = sum[ch] / divisor;
          store_rgba(out, sum[0], sum[1], sum[2], sum[3]);
        });
      }
    };
    if constexpr (Kind == FullPass::Down) shade_runs.template operator()<RowLayout::EvenOdd>();
    else if (doubled) shade_runs.template operator()<RowLayout::Doubled>();
    else shade_runs.template operator()<RowLayout::InOrder>();
    return wanted;
  };
  return each_row(call, [&](const FragmentSpan& s) {
    const SpanWritten w = full_row(s);
    ++reader;
    return w;
  });
}

}  // namespace
