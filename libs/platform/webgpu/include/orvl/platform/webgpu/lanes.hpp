// Included once for each lane width it is compiled at, so it has no include guard.
// Float and integer vectors of kLanes lanes, with the few operations the CPU device's pixel loops need.
// lane_width.hpp defines ORVL_LANES (4: SSE2, 8: AVX2, 16: AVX-512) and includes this in a namespace of its
// own, for 8 and 16 inside a `#pragma GCC target` of that instruction set, so the same loop text compiles
// once per width. Every operation works lane by lane with the same IEEE single-precision steps at every
// width, so a loop gives the same bits whatever its width; nothing here fuses a multiply into an add.
//
// Needs <immintrin.h>, <cstdint>, <cstring> and orvl/platform/webgpu/native.hpp.

#if ORVL_LANES != 4 && ORVL_LANES != 8 && ORVL_LANES != 16
#error "the pixel loops run four (SSE2), eight (AVX2) or sixteen (AVX-512) lanes"
#endif
constexpr int kLanes = ORVL_LANES;

using F = float __attribute__((vector_size(4 * kLanes)));    // one float per pixel
using I = int32_t __attribute__((vector_size(4 * kLanes)));  // one integer or lane mask (-1 / 0) per pixel

[[gnu::always_inline]] inline F splat(float v) { return F{} + v; }
[[gnu::always_inline]] inline I splat_i(int32_t v) { return I{} + v; }

// 0, 1, ..., kLanes - 1: the lane offsets of a group of pixels.
[[gnu::always_inline]] inline F lane_index() {
  F r{};
  for (int j = 0; j < kLanes; ++j) r[j] = static_cast<float>(j);
  return r;
}

[[gnu::always_inline]] inline I lane_index_i() {
  I r{};
  for (int j = 0; j < kLanes; ++j) r[j] = j;
  return r;
}

// The twins' min and max: the first operand unless the second is strictly smaller (larger), so a NaN in
// the second operand yields the first, as b < a ? b : a does.
[[gnu::always_inline]] inline F vmin(F a, F b) {
#if ORVL_LANES == 16
  return _mm512_min_ps(b, a);
#elif ORVL_LANES == 8
  return _mm256_min_ps(b, a);
#else
  return _mm_min_ps(b, a);
#endif
}
[[gnu::always_inline]] inline F vmax(F a, F b) {
#if ORVL_LANES == 16
  return _mm512_max_ps(b, a);
#elif ORVL_LANES == 8
  return _mm256_max_ps(b, a);
#else
  return _mm_max_ps(b, a);
#endif
}
[[gnu::always_inline]] inline F vclamp(F v, float lo, float hi) { return vmin(vmax(v, splat(lo)), splat(hi)); }
[[gnu::always_inline]] inline F vsqrt(F a) {
#if ORVL_LANES == 16
  return _mm512_sqrt_ps(a);
#elif ORVL_LANES == 8
  return _mm256_sqrt_ps(a);
#else
  return _mm_sqrt_ps(a);
#endif
}
[[gnu::always_inline]] inline F vabs(F a) { return reinterpret_cast<F>(reinterpret_cast<I>(a) & splat_i(0x7fffffff)); }

// mask ? a : b, lane by lane.
[[gnu::always_inline]] inline F select(I mask, F a, F b) {
  return reinterpret_cast<F>((reinterpret_cast<I>(a) & mask) | (reinterpret_cast<I>(b) & ~mask));
}
[[gnu::always_inline]] inline I select_i(I mask, I a, I b) { return (a & mask) | (b & ~mask); }
// 1.0 where the mask is set, else 0.0: a step() or clip_cover() factor.
[[gnu::always_inline]] inline F one_where(I mask) { return reinterpret_cast<F>(mask & reinterpret_cast<I>(splat(1.0f))); }
[[gnu::always_inline]] inline bool all(I mask) {
#if ORVL_LANES == 16
  return _mm512_movepi32_mask(reinterpret_cast<__m512i>(mask)) == 0xFFFF;
#elif ORVL_LANES == 8
  return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) == 0xFF;
#else
  return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xF;
#endif
}

// Clamped into [0, 1] as an 8-bit target keeps a value: NaN becomes 0.
[[gnu::always_inline]] inline F unit_clamp(F v) {
#if ORVL_LANES == 16
  return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
#elif ORVL_LANES == 8
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
#else
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
#endif
}

// kLanes consecutive floats from memory and back (unaligned).
[[gnu::always_inline]] inline F load_f(const float* p) {
  F v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store_f(float* p, F v) { std::memcpy(p, &v, sizeof v); }

// Read as kLanes / 4 pixels of four channels: each pixel's alpha in all four of its lanes.
[[gnu::always_inline]] inline F pixel_alpha(F v) {
#if ORVL_LANES == 16
  return _mm512_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3));
#elif ORVL_LANES == 8
  return _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3));
#else
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
#endif
}

#if ORVL_LANES >= 8
// Lane j of the result: lane index[j] of v (each index in 0 .. kLanes - 1).
[[gnu::always_inline]] inline F permute(F v, I index) {
#if ORVL_LANES == 16
  return _mm512_permutexvar_ps(reinterpret_cast<__m512i>(index), v);
#else
  return _mm256_permutevar8x32_ps(v, reinterpret_cast<__m256i>(index));
#endif
}
#endif
#if ORVL_LANES == 16
// Lane j of the result: lane index[j] of the 2 * kLanes lanes of a then b.
[[gnu::always_inline]] inline I permute2(I a, I index, I b) {
  return reinterpret_cast<I>(_mm512_permutex2var_epi32(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(index),
                                                       reinterpret_cast<__m512i>(b)));
}
#endif

[[gnu::always_inline]] inline I truncate_i(F v) { return __builtin_convertvector(v, I); }
[[gnu::always_inline]] inline F to_f(I v) { return __builtin_convertvector(v, F); }
// floor for values held within +-1e7, as native_detail::floor_i (at sixteen lanes one conversion rounding
// down, which gives the same integers there).
[[gnu::always_inline]] inline I floor_i(F v) {
#if ORVL_LANES == 16
  return reinterpret_cast<I>(_mm512_cvt_roundps_epi32(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
#else
  const I i = truncate_i(v);
  return i + (to_f(i) > v);
#endif
}
// v clamped into [0, hi].
[[gnu::always_inline]] inline I clamp_i(I v, I hi) {
#if ORVL_LANES == 16
  return reinterpret_cast<I>(_mm512_min_epi32(_mm512_max_epi32(reinterpret_cast<__m512i>(v), _mm512_setzero_si512()),
                                              reinterpret_cast<__m512i>(hi)));
#else
  v = select_i(v < 0, splat_i(0), v);
  return select_i(v > hi, hi, v);
#endif
}

// Lane j of the result: the 32 bits at base + offset[j] (unaligned). At four and eight lanes loads one by
// one, the processor's gather instruction being slower there than separate loads; at sixteen the gather
// instruction is the faster.
[[gnu::always_inline]] inline I gather32(const uint8_t* base, I offset) {
#if ORVL_LANES == 16
  return reinterpret_cast<I>(_mm512_i32gather_epi32(reinterpret_cast<__m512i>(offset), base, 1));
#else
  I r;
  for (int j = 0; j < kLanes; ++j) {
    int32_t bits;
    std::memcpy(&bits, base + offset[j], 4);
    r[j] = bits;
  }
  return r;
#endif
}
// Lane j of `first` and `second`: the 32 bits at at(j) and the 32 bits after them, read as one 64-bit
// load per lane (two neighbouring texels of a row).
template <class At>
[[gnu::always_inline]] inline void gather32_pairs_at(At at, I& first, I& second) {
  auto pair = [&](int j) __attribute__((always_inline)) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at(j)));
  };
#if ORVL_LANES == 16
  // The pairs of lanes j .. j + 7 in order, as first, second, first, second, ...: the even and the odd
  // values of lanes 0 .. 7's then lanes 8 .. 15's are `first` and `second`.
  auto two = [&](int j) __attribute__((always_inline)) { return _mm_unpacklo_epi64(pair(j), pair(j + 1)); };
  auto eight = [&](int j) __attribute__((always_inline)) {
    const __m256i lo = _mm256_set_m128i(two(j + 2), two(j)), hi = _mm256_set_m128i(two(j + 6), two(j + 4));
    return reinterpret_cast<I>(_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1));
  };
  const I a = eight(0), b = eight(8), even = 2 * lane_index_i();
  first = permute2(a, even, b);
  second = permute2(a, even + 1, b);
#elif ORVL_LANES == 8
  const __m256 a = _mm256_castsi256_ps(_mm256_set_m128i(_mm_unpacklo_epi64(pair(2), pair(3)), _mm_unpacklo_epi64(pair(0), pair(1))));
  const __m256 b = _mm256_castsi256_ps(_mm256_set_m128i(_mm_unpacklo_epi64(pair(6), pair(7)), _mm_unpacklo_epi64(pair(4), pair(5))));
  // Within each 128-bit half: pixels 0 1 4 5 | 2 3 6 7; the 64-bit permute puts them in order.
  const __m256 lo = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), hi = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  first = reinterpret_cast<I>(_mm256_permute4x64_epi64(_mm256_castps_si256(lo), _MM_SHUFFLE(3, 1, 2, 0)));
  second = reinterpret_cast<I>(_mm256_permute4x64_epi64(_mm256_castps_si256(hi), _MM_SHUFFLE(3, 1, 2, 0)));
#else
  const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));
  const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));
  first = reinterpret_cast<I>(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  second = reinterpret_cast<I>(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
#endif
}
// gather32_pairs_at base + offset[j].
[[gnu::always_inline]] inline void gather32_pairs(const uint8_t* base, I offset, I& first, I& second) {
  gather32_pairs_at([&](int j) __attribute__((always_inline)) { return base + offset[j]; }, first, second);
}
// Lane j: the byte at base + offset[j].
[[gnu::always_inline]] inline I gather8(const uint8_t* base, I offset) {
  I r;
  for (int j = 0; j < kLanes; ++j) r[j] = base[offset[j]];
  return r;
}

// kLanes pixels written as four-float records (r, g, b, a) from one vector per channel.
[[gnu::always_inline]] inline void store_rgba(wgpu::Vec4f* out, F r, F g, F b, F a) {
#if ORVL_LANES == 16
  {
    // r and g interleaved (r0 g0 r1 g1 ...), b and a too, for pixels 0 .. 7 and 8 .. 15; then their pairs
    // interleaved as 64-bit values, four pixels per vector.
    const I lane = lane_index_i(), first_half = (lane >> 1) + (lane & 1) * 16;  // 0 16 1 17 ... 7 23
    const __m512i low = reinterpret_cast<__m512i>(first_half), high = reinterpret_cast<__m512i>(first_half + 8);
    const __m512 rg0 = _mm512_permutex2var_ps(r, low, g), rg1 = _mm512_permutex2var_ps(r, high, g);
    const __m512 ba0 = _mm512_permutex2var_ps(b, low, a), ba1 = _mm512_permutex2var_ps(b, high, a);
    const __m512i pairs_low = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), pairs_high = pairs_low + 4;
    auto put = [](wgpu::Vec4f* p, __m512 v) __attribute__((always_inline)) { _mm512_storeu_ps(&p->x, v); };
    put(out, _mm512_castpd_ps(_mm512_permutex2var_pd(_mm512_castps_pd(rg0), pairs_low, _mm512_castps_pd(ba0))));
    put(out + 4, _mm512_castpd_ps(_mm512_permutex2var_pd(_mm512_castps_pd(rg0), pairs_high, _mm512_castps_pd(ba0))));
    put(out + 8, _mm512_castpd_ps(_mm512_permutex2var_pd(_mm512_castps_pd(rg1), pairs_low, _mm512_castps_pd(ba1))));
    put(out + 12, _mm512_castpd_ps(_mm512_permutex2var_pd(_mm512_castps_pd(rg1), pairs_high, _mm512_castps_pd(ba1))));
  }
#elif ORVL_LANES == 8
  {
    // Two pixels per store, as the blend loops read them back: a read that spans two narrower stores
    // still on their way to the cache waits for both (a short span's outputs are read at once).
    // r and g interleaved, b and a too (pixels 0, 1 | 4, 5 and 2, 3 | 6, 7), then whole pixels (0 | 4,
    // 1 | 5, 2 | 6, 3 | 7), then the halves paired.
    const __m256 rg_lo = _mm256_unpacklo_ps(r, g), rg_hi = _mm256_unpackhi_ps(r, g);
    const __m256 ba_lo = _mm256_unpacklo_ps(b, a), ba_hi = _mm256_unpackhi_ps(b, a);
    auto pixels = [](__m256 rg, __m256 ba, bool second) __attribute__((always_inline)) {
      const __m256d x = _mm256_castps_pd(rg), y = _mm256_castps_pd(ba);
      return _mm256_castpd_ps(second ? _mm256_unpackhi_pd(x, y) : _mm256_unpacklo_pd(x, y));
    };
    const __m256 p04 = pixels(rg_lo, ba_lo, false), p15 = pixels(rg_lo, ba_lo, true);
    const __m256 p26 = pixels(rg_hi, ba_hi, false), p37 = pixels(rg_hi, ba_hi, true);
    _mm256_storeu_ps(&out[0].x, _mm256_permute2f128_ps(p04, p15, 0x20));
    _mm256_storeu_ps(&out[2].x, _mm256_permute2f128_ps(p26, p37, 0x20));
    _mm256_storeu_ps(&out[4].x, _mm256_permute2f128_ps(p04, p15, 0x31));
    _mm256_storeu_ps(&out[6].x, _mm256_permute2f128_ps(p26, p37, 0x31));
  }
#else
  {
    __m128 q0 = r, q1 = g, q2 = b, q3 = a;
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    _mm_storeu_ps(&out[0].x, q0);
    _mm_storeu_ps(&out[1].x, q1);
    _mm_storeu_ps(&out[2].x, q2);
    _mm_storeu_ps(&out[3].x, q3);
  }
#endif
}

// The clamp-to-edge bilinear read of wgpu::sample_texture_fast (and of sample_texture_m128 for R8) for
// kLanes pixels at texel coordinates (gx, gy) held within +-1e7: the same texels, weights and sums, lane
// by lane. Channels 0..3 are r, g, b, a; an R8 texture gives (red, 0, 0, 1).
struct Bilinear {
  I row0, row1;                // byte offsets of rows y0 and y1
  I x0, x1;                    // clamped columns
  F w00, w10, w01, w11;        // weights, already divided by 255
};

// bilinear()'s steps along one axis of a texture `size` texels long: the two clamped texels read at texel
// coordinate g and their weights' factors (loops that share one axis's part between rows take it alone).
struct BilinearAxis {
  I lo, hi;  // clamped texels floor(g) and floor(g) + 1
  F n, a;    // 1 - fraction and fraction
};
[[gnu::always_inline]] inline BilinearAxis bilinear_axis(F g, uint32_t size) {
  const I b = floor_i(g);
  const F a = g - to_f(b);
  const I last = splat_i(static_cast<int32_t>(size) - 1);
  return {clamp_i(b, last), clamp_i(b + 1, last), splat(1.0f) - a, a};
}

[[gnu::always_inline]] inline Bilinear bilinear(const wgpu::TextureData& t, F gx, F gy) {
  const BilinearAxis x = bilinear_axis(gx, t.width), y = bilinear_axis(gy, t.height);
  const I stride = splat_i(static_cast<int32_t>(t.row_bytes));
  const F k = splat(1.0f / 255.0f);
  return {y.lo * stride, y.hi * stride, x.lo, x.hi, x.n * y.n * k, x.a * y.n * k, x.n * y.a * k, x.a * y.a * k};
}

// The texels of four-byte texture reads at columns x0 and x1 = x0 + 1 of rows row0 and row1, where every
// lane reads the same pair of rows, unclamped columns at most 2 * kLanes - 2 after lane 0's and no further
// than the row's end: at sixteen lanes two runs of 2 * kLanes texels per row, moved to the lanes by
// permutes. False (and nothing read) elsewhere, and always at four and eight lanes.
[[gnu::always_inline]] inline bool texel_runs(const wgpu::TextureData& t, const Bilinear& b, I& t00, I& t10, I& t01,
                                              I& t11) {
#if ORVL_LANES == 16
  const int32_t first = b.x0[0], top = b.row0[0], bottom = b.row1[0];
  const I lane = b.x0 - first;
  if (first + 2 * kLanes > static_cast<int32_t>(t.width) ||
      !all((lane >= 0) & (lane < 2 * kLanes - 1) & (b.x1 == b.x0 + 1) & (b.row0 == top) & (b.row1 == bottom)))
    return false;
  auto row = [&](int32_t offset, I& left, I& right) __attribute__((always_inline)) {
    const uint8_t* p = t.pixels + offset + 4 * first;
    I low, high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + sizeof low, sizeof high);
    left = permute2(low, lane, high);
    right = permute2(low, lane + 1, high);
  };
  row(top, t00, t10);
  row(bottom, t01, t11);
  return true;
#else
  (void)t, (void)b, (void)t00, (void)t10, (void)t01, (void)t11;
  return false;
#endif
}

// The columns a lane group of a four-byte texture read takes at every row of a loop over rows: lane j's
// byte offset of column x0 within a row, as a scalar. Reading a texel pair then adds it to the row's start,
// where taking it out of the columns' vector would cost an extract per lane and read.
struct TexelColumns {
  std::ptrdiff_t x0_bytes[kLanes];
  bool pairs;  // no lane's pair of columns is clamped (x1 == x0 + 1)
};
[[gnu::always_inline]] inline void texel_columns(I x0, I x1, TexelColumns& c) {
  for (int j = 0; j < kLanes; ++j) c.x0_bytes[j] = std::ptrdiff_t(4) * x0[j];
  c.pairs = all(x1 == x0 + 1);
}

// sample_rgba's sums of the texels read at b's columns 00, 10, 01 and 11.
[[gnu::always_inline]] inline void rgba_sums(const wgpu::TextureData& t, const Bilinear& b, I t00, I t10, I t01, I t11,
                                             F c[4]) {
  const bool bgra = t.layout == wgpu::TexelLayout::Bgra8;
  auto byte = [bgra](I v, int ch) __attribute__((always_inline)) {
    const int shift = 8 * (bgra && ch != 1 && ch != 3 ? 2 - ch : ch);
    return to_f((v >> shift) & 0xFF);
  };
  for (int ch = 0; ch < 4; ++ch)
    c[ch] = byte(t00, ch) * b.w00 + byte(t10, ch) * b.w10 + byte(t01, ch) * b.w01 + byte(t11, ch) * b.w11;
}

// The four channels of an 8-bit RGBA or BGRA texture (already in r, g, b, a order).
// Where every lane reads exactly at texel centres (a 1:1 copy), the other three weights are zero and add
// nothing: the result is texel 00 times 1/255, bit for bit. Elsewhere the texels are read as runs where
// texel_runs serves them (a picture drawn at more than half its size), else a pair per lane and row.
// The texels and weights are b's: bilinear()'s, or the same worked out by a loop that shares their parts.
[[gnu::always_inline]] inline void sample_rgba(const wgpu::TextureData& t, const Bilinear& b, F c[4]) {
  const bool bgra = t.layout == wgpu::TexelLayout::Bgra8;
  auto byte = [bgra](I v, int ch) __attribute__((always_inline)) {
    const int shift = 8 * (bgra && ch != 1 && ch != 3 ? 2 - ch : ch);
    return to_f((v >> shift) & 0xFF);
  };
  if (all((b.w10 == 0.0f) & (b.w01 == 0.0f) & (b.w11 == 0.0f))) {
    const I t00 = gather32(t.pixels, b.row0 + 4 * b.x0);
    for (int ch = 0; ch < 4; ++ch) c[ch] = byte(t00, ch) * b.w00;
    return;
  }
  I t00, t10, t01, t11;
  if (texel_runs(t, b, t00, t10, t01, t11)) {
    // Read as runs.
  } else if (all(b.x1 == b.x0 + 1)) {
    gather32_pairs(t.pixels, b.row0 + 4 * b.x0, t00, t10);
    gather32_pairs(t.pixels, b.row1 + 4 * b.x0, t01, t11);
  } else {
    // At the left or right edge a clamped pair is one texel twice.
    t00 = gather32(t.pixels, b.row0 + 4 * b.x0), t10 = gather32(t.pixels, b.row0 + 4 * b.x1);
    t01 = gather32(t.pixels, b.row1 + 4 * b.x0), t11 = gather32(t.pixels, b.row1 + 4 * b.x1);
  }
  rgba_sums(t, b, t00, t10, t01, t11, c);
}
// sample_rgba for a lane group of a loop over rows: every lane reads the texel rows starting at top and
// bottom (b.row0 and b.row1 in every lane), at the columns `cols` worked out from b.x0 and b.x1. The same
// texels and sums.
[[gnu::always_inline]] inline void sample_rgba_rows(const wgpu::TextureData& t, const Bilinear& b, const uint8_t* top,
                                                    const uint8_t* bottom, const TexelColumns& cols, F c[4]) {
  if (!cols.pairs || all((b.w10 == 0.0f) & (b.w01 == 0.0f) & (b.w11 == 0.0f))) {
    sample_rgba(t, b, c);
    return;
  }
  I t00, t10, t01, t11;
  if (!texel_runs(t, b, t00, t10, t01, t11)) {
    gather32_pairs_at([&](int j) __attribute__((always_inline)) { return top + cols.x0_bytes[j]; }, t00, t10);
    gather32_pairs_at([&](int j) __attribute__((always_inline)) { return bottom + cols.x0_bytes[j]; }, t01, t11);
  }
  rgba_sums(t, b, t00, t10, t01, t11, c);
}
// sample_rgba at texel coordinates (gx, gy).
[[gnu::always_inline]] inline void sample_rgba(const wgpu::TextureData& t, F gx, F gy, F c[4]) {
  sample_rgba(t, bilinear(t, gx, gy), c);
}

// Only the alpha channel of an 8-bit RGBA or BGRA texture. At eight and sixteen lanes, where no lane's pair
// of columns is clamped, each row's two texels are read as one 64-bit load per lane as sample_rgba reads
// them (at eight, half the single loads and inserts of four gathers).
// The texels and weights are b's, as for sample_rgba.
[[gnu::always_inline]] inline F sample_alpha(const wgpu::TextureData& t, const Bilinear& b) {
  auto alpha_of = [](I texel) __attribute__((always_inline)) { return to_f((texel >> 24) & 0xFF); };
#if ORVL_LANES >= 8
  if (all(b.x1 == b.x0 + 1)) {
    I t00, t10, t01, t11;
    gather32_pairs(t.pixels, b.row0 + 4 * b.x0, t00, t10);
    gather32_pairs(t.pixels, b.row1 + 4 * b.x0, t01, t11);
    return alpha_of(t00) * b.w00 + alpha_of(t10) * b.w10 + alpha_of(t01) * b.w01 + alpha_of(t11) * b.w11;
  }
#endif
  auto alpha = [&](I row, I x) __attribute__((always_inline)) { return alpha_of(gather32(t.pixels, row + 4 * x)); };
  return alpha(b.row0, b.x0) * b.w00 + alpha(b.row0, b.x1) * b.w10 + alpha(b.row1, b.x0) * b.w01 +
         alpha(b.row1, b.x1) * b.w11;
}
[[gnu::always_inline]] inline F sample_alpha(const wgpu::TextureData& t, F gx, F gy) {
  return sample_alpha(t, bilinear(t, gx, gy));
}
// sample_alpha for a lane group of a loop over rows, as sample_rgba_rows reads its texels.
[[gnu::always_inline]] inline F sample_alpha_rows(const wgpu::TextureData& t, const Bilinear& b, const uint8_t* top,
                                                  const uint8_t* bottom, const TexelColumns& cols) {
#if ORVL_LANES >= 8
  if (cols.pairs) {
    auto alpha_of = [](I texel) __attribute__((always_inline)) { return to_f((texel >> 24) & 0xFF); };
    I t00, t10, t01, t11;
    gather32_pairs_at([&](int j) __attribute__((always_inline)) { return top + cols.x0_bytes[j]; }, t00, t10);
    gather32_pairs_at([&](int j) __attribute__((always_inline)) { return bottom + cols.x0_bytes[j]; }, t01, t11);
    return alpha_of(t00) * b.w00 + alpha_of(t10) * b.w10 + alpha_of(t01) * b.w01 + alpha_of(t11) * b.w11;
  }
#endif
  (void)top, (void)bottom, (void)cols;
  return sample_alpha(t, b);
}
// The bytes at p .. p + kLanes - 1 as floats.
[[gnu::always_inline]] inline F bytes_to_f(const uint8_t* p) {
#if ORVL_LANES == 16
  return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#elif ORVL_LANES == 8
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
  int32_t bits;
  std::memcpy(&bits, p, 4);
  const __m128i z = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z));
#endif
}

// The red channel of an R8 texture.
// Where the lanes read one pair of rows and columns at most kLanes - 1 apart with no clamping (a glyph drawn
// at its atlas size or larger), the texels are loaded as runs of bytes: with eight or sixteen lanes one run
// per row and column offset, moved to each lane's column by a permute; with four, only when the lanes read
// consecutive columns. The texels and sums are the ones read one by one.
[[gnu::always_inline]] inline F sample_red(const wgpu::TextureData& t, F gx, F gy) {
  const Bilinear b = bilinear(t, gx, gy);
  const int32_t first = b.x0[0], top = b.row0[0], bottom = b.row1[0];
  const I lane = b.x0 - first;
#if ORVL_LANES >= 8
  const I runs = (lane >= 0) & (lane < kLanes);
#else
  const I runs = lane == lane_index_i();
#endif
  if (first + kLanes < static_cast<int32_t>(t.width) &&
      all(runs & (b.x1 == b.x0 + 1) & (b.row0 == top) & (b.row1 == bottom))) {
    const uint8_t* r0 = t.pixels + top + first;
    const uint8_t* r1 = t.pixels + bottom + first;
#if ORVL_LANES >= 8
    auto at = [&](const uint8_t* p) __attribute__((always_inline)) { return permute(bytes_to_f(p), lane); };
#else
    auto at = [](const uint8_t* p) __attribute__((always_inline)) { return bytes_to_f(p); };
#endif
    return at(r0) * b.w00 + at(r0 + 1) * b.w10 + at(r1) * b.w01 + at(r1 + 1) * b.w11;
  }
  return to_f(gather8(t.pixels, b.row0 + b.x0)) * b.w00 + to_f(gather8(t.pixels, b.row0 + b.x1)) * b.w10 +
         to_f(gather8(t.pixels, b.row1 + b.x0)) * b.w01 + to_f(gather8(t.pixels, b.row1 + b.x1)) * b.w11;
}

// Texel coordinates inside the range the fast reads handle, lane by lane.
[[gnu::always_inline]] inline I in_fast_range(F gx, F gy) {
  return (gx > -1e7f) & (gx < 1e7f) & (gy > -1e7f) & (gy < 1e7f);
}
