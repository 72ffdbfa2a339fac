// The fragment twins run over a span kLanes pixels at a time, written once over the lane vectors of
// orvl/platform/webgpu/lanes.hpp. Each span_<part>_<lanes>.cpp compiles one part of the loops (rect_loops.hpp,
// up_loops.hpp, ...) at one lane width through lane_width.hpp, each part on top of the helpers here. Each
// loop takes the twin's operations in the twin's order lane by lane, so its outputs equal the per-pixel twin's
// bit for bit (the wave field's sines excepted, which come from sin_lanes). A span's last pixels are shaded as
// a whole group too, into scratch, so every pixel takes the same steps at every width; groups whose texel
// coordinates leave the fast reads' range go through the per-pixel twin.
#pragma once

namespace {

// The span's pixels i .. i + kLanes - 1: their index as floats, their window x and their interpolated slot.
struct LaneGroup {
  F fi;    // pixel index in the span
  F posx;  // the fragment position's x (the pixel centre)
};

[[gnu::always_inline]] inline LaneGroup lane_group(const FragmentSpan& s, uint32_t i) {
  const F fi = splat(static_cast<float>(i)) + lane_index();
  return {fi, splat(static_cast<float>(s.x)) + fi + 0.5f};
}
[[gnu::always_inline]] inline F interpolated_x(const FragmentSpan& s, uint32_t slot, F fi) {
  return splat(s.varying[slot].x) + fi * s.step[slot].x;
}
[[gnu::always_inline]] inline F interpolated_y(const FragmentSpan& s, uint32_t slot, F fi) {
  return splat(s.varying[slot].y) + fi * s.step[slot].y;
}

// One pixel's four floats moved with one vector load and store (a call to memmove for the few pixels of a
// short span's tail cost more than the copy).
[[gnu::always_inline]] inline void store_pixel(wgpu::Vec4f* to, const wgpu::Vec4f* from) {
  _mm_storeu_ps(&to->x, _mm_loadu_ps(&from->x));
}

// Calls group(i, out) for the groups of kLanes pixels that cover [begin, end), out pointing at pixel i's
// output. The last group may reach past end: it is shaded into scratch and only its pixels inside the
// range are kept.
template <class Group>
[[gnu::always_inline]] inline void for_each_group(const FragmentSpan& s, uint32_t begin, uint32_t end, Group&& group) {
  uint32_t i = begin;
  for (; i + kLanes <= end; i += kLanes) group(i, s.out + i);
  if (i < end) {
    // Left uninitialised: the group writes all of it (zeroing it cost more than the group on short spans).
    alignas(64) std::byte scratch[sizeof(wgpu::Vec4f) * kLanes];
    wgpu::Vec4f* tail = reinterpret_cast<wgpu::Vec4f*>(scratch);
    group(i, tail);
#if ORVL_LANES == 16
    // Four pixels per masked move.
    const uint32_t n = end - i;
    for (uint32_t k = 0; k < n; k += 4) {
      const __mmask16 kept = n - k >= 4 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << 4 * (n - k)) - 1);
      _mm512_mask_storeu_ps(&s.out[i + k].x, kept, _mm512_load_ps(&tail[k].x));
    }
#else
    for (uint32_t k = 0; k < end - i; ++k) store_pixel(s.out + i + k, tail + k);
#endif
  }
}

// Runs row(span) for each row of the call (FragmentSpan::rows), each with its own y, varyings and
// outputs, its result where the device reads it; a single row's is returned.
template <class Row>
[[gnu::always_inline]] inline SpanWritten each_row(const FragmentSpan& s, Row&& row) {
  if (s.rows <= 1) return row(s);
  FragmentSpan one = s;
  one.rows = 1;
  for (uint32_t k = 0; k < s.rows; ++k) {
    one.y = s.y + static_cast<int32_t>(k);
    one.varying = s.varying + std::size_t(k) * s.row_varyings;
    one.out = s.out + std::size_t(k) * s.row_stride;
    s.written[k] = row(one);
  }
  return s.written[0];
}

// clip_cover(position, bounds) as a lane mask; the row's y is the same for every lane. Its parts along x
// and along y.
[[gnu::always_inline]] inline I clip_columns(F posx, const vec4& b) { return (splat(b.x) <= posx) & (posx <= splat(b.z)); }
[[gnu::always_inline]] inline I clip_row(const FragmentSpan& s, const vec4& b) {
  const float py = static_cast<float>(s.y) + 0.5f;
  return splat_i(b.y <= py && py <= b.w ? -1 : 0);
}
[[gnu::always_inline]] inline I clip_mask(const FragmentSpan& s, F posx, const vec4& b) {
  return clip_columns(posx, b) & clip_row(s, b);
}

// v in every lane with its sign of zero (splat adds v to +0, which turns -0 into +0): a flat colour's
// channel, whose zero keeps its sign through the products, as in the twin. Its bits are splatted as an
// integer, which adding 0 leaves as they are (lane by lane inserts took a sixth of the flat fill's loop).
[[gnu::always_inline]] inline F broadcast(float v) {
  return reinterpret_cast<F>(splat_i(std::bit_cast<int32_t>(v)));
}

// sd_rounded_box(p, centre, half, r).
[[gnu::always_inline]] inline F sd_rounded_box_lanes(F px, F py, vec2 centre, vec2 half, float r) {
  const F qx = vabs(px - centre.x) - half.x + r, qy = vabs(py - centre.y) - half.y + r;
  const F mx = vmax(qx, splat(0.0f)), my = vmax(qy, splat(0.0f));
  return vsqrt(mx * mx + my * my) + vmin(vmax(qx, qy), splat(0.0f)) - r;
}

// sd_rounded_box's q and m * m along one axis, in its steps.
struct BoxAxis {
  F q, m2;
};
[[gnu::always_inline]] inline BoxAxis box_axis(F p, float centre, float half, float r) {
  const F q = vabs(p - centre) - half + r, m = vmax(q, splat(0.0f));
  return {q, m * m};
}

[[gnu::always_inline]] inline F smoothstep_lanes(float e0, float e1, F x) {
  const F t = vclamp((x - e0) / splat(e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Asks for the cache lines of texel rows floor(gy) and the one below, columns first_x to last_x, of a
// four-byte texture, for a loop about to shade the row before the one that reads them: pictures and the
// icon atlas are read once a frame each, so their texels come from memory. Wide reaches (a texture drawn
// far below its size, whose lines are mostly not read) are left to the reads.
inline void prefetch_next_rows(const wgpu::TextureData& t, float gy, int32_t first_x, int32_t last_x) {
  if (!(gy > -1e7f && gy < 1e7f) || last_x - first_x > 256) return;
  const int32_t hm = static_cast<int32_t>(t.height) - 1;
  const int32_t y = std::clamp(static_cast<int32_t>(std::floor(gy)), 0, hm);
  for (const int32_t r : {y, std::min(y + 1, hm)}) {
    const uint8_t* p = t.pixels + std::size_t(r) * t.row_bytes;
    const std::size_t to = std::size_t(last_x) * 4 + 3;
    for (std::size_t at = std::size_t(first_x) * 4 & ~std::size_t(63); at <= to; at += 64)
      _mm_prefetch(reinterpret_cast<const char*>(p + at), _MM_HINT_T0);
  }
}

// Whether records a[0 .. n - 1] hold the same bits as b[0 .. n - 1], as memcmp tells, a record a compare:
// the loops over a call's rows check every row's flat inputs against the first row's.
[[gnu::always_inline]] inline bool same_records(const Vec4f* a, const Vec4f* b, uint32_t n) {
  __m128i equal = _mm_set1_epi32(-1);
  for (uint32_t i = 0; i < n; ++i)
    equal = _mm_and_si128(equal, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  return _mm_movemask_epi8(equal) == 0xFFFF;
}

}  // namespace
