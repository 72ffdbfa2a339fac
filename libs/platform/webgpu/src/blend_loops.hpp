// Included once for each lane width it is compiled at, so it has no include guard.
// The device's blend loops over the lane vectors of orvl/platform/webgpu/lanes.hpp, compiled by raster.cpp
// once per lane width through lane_widths.hpp. They blend into a tile of 8-bit levels (four per pixel,
// r g b a): level L stands for the float L * (1/255), and every result is rounded back to the nearest
// level, as an 8-bit target stores it. A vector holds kLanes / 4 pixels of four channels; the pixels left
// over go through the same steps in a vector of their own, its lanes beyond them zeros and not kept (at
// eight lanes the one pixel left through a masked load, at sixteen all of them at once through masked
// moves; four lanes hold one pixel and leave none over).

// kLanes levels as the floats they stand for.
[[gnu::always_inline]] inline F load_levels(const uint8_t* p) {
#if ORVL_LANES == 16
  const __m512i wide = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#elif ORVL_LANES == 8
  const __m256i wide = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
#else
  int32_t bits;
  std::memcpy(&bits, p, 4);
  const __m128i z = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z);
#endif
  return to_f(reinterpret_cast<I>(wide)) * (1.0f / 255.0f);
}

// The nearest level of each lane's value clamped into [0, 1] (NaN gives 0), to be written by store_levels:
// within [0, 1], v * 255 + 0.5 is positive, so truncation rounds to nearest. The clamp is left to
// store_levels' saturating packs, which turn every value above 255 into 255 and every negative one into 0;
// only values above 2 are cut first, as truncating a large or infinite value gives INT_MIN. NaN passes
// the cut (the second operand is returned) and truncates to INT_MIN too, stored as 0 like any negative.
[[gnu::always_inline]] inline I levels_of(F v) {
#if ORVL_LANES == 16
  const F below_two = _mm512_min_ps(_mm512_set1_ps(2.0f), v);
#elif ORVL_LANES == 8
  const F below_two = _mm256_min_ps(_mm256_set1_ps(2.0f), v);
#else
  const F below_two = _mm_min_ps(_mm_set1_ps(2.0f), v);
#endif
  return truncate_i(below_two * 255.0f + 0.5f);
}

// kLanes levels written as bytes, values below 0 as 0 and above 255 as 255 (at sixteen lanes by a cut at 0
// and the unsigned saturating narrowing, which gives what the two saturating packs give).
[[gnu::always_inline]] inline void store_levels(uint8_t* p, I v) {
#if ORVL_LANES == 16
  const __m512i x = _mm512_max_epi32(reinterpret_cast<__m512i>(v), _mm512_setzero_si512());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtusepi32_epi8(x));
#elif ORVL_LANES == 8
  const __m256i x = reinterpret_cast<__m256i>(v);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
#else
  const __m128i words = _mm_packs_epi32(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(v));
  const int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &bits, 4);
#endif
}

#if ORVL_LANES == 8
// One pixel's four outputs in the low lanes, zeros above (the masked load reads nothing past the pixel).
[[gnu::always_inline]] inline F load_pixel(const Vec4f* p) {
  return _mm256_maskload_ps(&p->x, _mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0));
}
// One pixel's four levels as floats in the low lanes, zeros above, as load_levels reads them.
[[gnu::always_inline]] inline F load_level_pixel(const uint8_t* p) {
  int32_t bits;
  std::memcpy(&bits, p, 4);
  const __m256i wide = _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(bits));
  return to_f(reinterpret_cast<I>(wide)) * (1.0f / 255.0f);
}
// The low lanes' four levels written as store_levels writes them.
[[gnu::always_inline]] inline void store_level_pixel(uint8_t* p, I v) {
  const __m256i x = reinterpret_cast<__m256i>(v);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(x), _mm256_castsi256_si128(x));
  const int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &bits, 4);
}
#endif

// Runs levels = step(source, target) over pixels [from, to), kLanes / 4 pixels a vector: the outputs and
// the target's levels as floats in, the levels to store out. At sixteen lanes the pixels left over are
// read and written through masks; at four and eight, one at a time through scratch (the lanes above them
// from zeros and not kept).
template <class Step>
[[gnu::always_inline]] inline void each_pixel_group(uint8_t* row, const Vec4f* out, uint32_t from, uint32_t to,
                                                    Step step) {
  constexpr uint32_t kPixels = kLanes / 4;
  uint32_t i = from;
  // Two vectors a turn, each stored on its own: the loop's own counting and addressing was a fair part
  // of a turn of one.
  for (; i + 2 * kPixels <= to; i += 2 * kPixels) {
    uint8_t* at = row + 4 * i;
    const Vec4f* in = out + i;
    const I a = step(load_f(&in[0].x), load_levels(at)), b = step(load_f(&in[kPixels].x), load_levels(at + 4 * kPixels));
    store_levels(at, a);
    store_levels(at + 4 * kPixels, b);
  }
  if (i + kPixels <= to) {
    store_levels(row + 4 * i, step(load_f(&out[i].x), load_levels(row + 4 * i)));
    i += kPixels;
  }
#if ORVL_LANES == 16
  if (i < to) {
    const __mmask16 kept = static_cast<__mmask16>((1u << 4 * (to - i)) - 1);
    const F source = _mm512_maskz_loadu_ps(kept, &out[i].x);
    const __m512i wide = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(kept, row + 4 * i));
    const F target = to_f(reinterpret_cast<I>(wide)) * (1.0f / 255.0f);  // as load_levels reads them
    const __m512i x = _mm512_max_epi32(reinterpret_cast<__m512i>(step(source, target)), _mm512_setzero_si512());
    _mm_mask_storeu_epi8(row + 4 * i, kept, _mm512_cvtusepi32_epi8(x));  // as store_levels writes them
  }
#elif ORVL_LANES == 8
  // One pixel at most, read straight into registers: copied through scratch, the vector reads waited on the
  // copies' narrower stores (a glyph's nine-pixel rows all end this way).
  if (i < to) store_level_pixel(row + 4 * i, step(load_pixel(&out[i]), load_level_pixel(row + 4 * i)));
#endif
}

// dst = src + dst * (1 - src.a), rounded to the nearest level, for pixels [from, to).
inline void blend_premultiplied(uint8_t* row, const Vec4f* out, uint32_t from, uint32_t to) {
  each_pixel_group(row, out, from, to, [](F s, F d) __attribute__((always_inline)) {
    return levels_of(s + d * (1.0f - pixel_alpha(s)));
  });
}

// dst = src, rounded to the nearest level, for pixels [from, to).
inline void replace(uint8_t* row, const Vec4f* out, uint32_t from, uint32_t to) {
  each_pixel_group(row, out, from, to, [](F s, F) __attribute__((always_inline)) { return levels_of(s); });
}

// dst = src + dst * (1 - src.a) for one source colour over pixels [from, to) (the inside of a flat shape).
inline void blend_premultiplied_colour(uint8_t* row, const Vec4f& colour, uint32_t from, uint32_t to) {
  constexpr uint32_t kPixels = kLanes / 4;
  float lanes[kLanes];
  for (int j = 0; j < kLanes; ++j) std::memcpy(&lanes[j], reinterpret_cast<const float*>(&colour) + j % 4, 4);
  const F s = load_f(lanes), keep = 1.0f - pixel_alpha(s);
  uint32_t i = from;
  for (; i + kPixels <= to; i += kPixels) store_levels(row + 4 * i, levels_of(s + load_levels(row + 4 * i) * keep));
#if ORVL_LANES == 16
  if (i < to) {
    const __mmask16 kept = static_cast<__mmask16>((1u << 4 * (to - i)) - 1);
    const __m512i wide = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(kept, row + 4 * i));
    const F target = to_f(reinterpret_cast<I>(wide)) * (1.0f / 255.0f);
    const __m512i x = _mm512_max_epi32(reinterpret_cast<__m512i>(levels_of(s + target * keep)), _mm512_setzero_si512());
    _mm_mask_storeu_epi8(row + 4 * i, kept, _mm512_cvtusepi32_epi8(x));
  }
#elif ORVL_LANES == 8
  if (i < to) store_level_pixel(row + 4 * i, levels_of(s + load_level_pixel(row + 4 * i) * keep));
#endif
}

// Pixels [from, to) set to one pixel's four levels (`pixel`, as they lie in memory).
inline void fill_levels(uint8_t* row, uint32_t pixel, uint32_t from, uint32_t to) {
  const I v = splat_i(static_cast<int32_t>(pixel));
  uint32_t i = from;
  for (; i + kLanes <= to; i += kLanes) std::memcpy(row + 4 * i, &v, sizeof v);
#if ORVL_LANES == 16
  if (i < to)
    _mm512_mask_storeu_epi32(row + 4 * i, static_cast<__mmask16>((1u << (to - i)) - 1), reinterpret_cast<__m512i>(v));
#else
#if ORVL_LANES == 8
  // Four of the seven pixels a vector may leave in one store.
  if (i + 4 <= to) {
    const __m128i four = _mm_set1_epi32(static_cast<int32_t>(pixel));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * i), four);
    i += 4;
  }
#endif
  for (; i < to; ++i) std::memcpy(row + 4 * i, &pixel, 4);
#endif
}
