// The texel rows of a source texture converted to floats once for the taps of several pixels, shared by the
// blur chain's passes (full_loops.hpp) and the blur windows (blur_loops.hpp).
#pragma once

#include "span_lanes.hpp"

namespace {

// ---- the blur chain's source rows ---------------------------------------------------------------------
// fs_down, fs_up and fs_blur read a few rows of their source per span, every texel of them by several taps
// of neighbouring pixels. Instead of loading and converting four texels per tap and pixel, a run of up to
// kRowRun pixels converts the rows its taps read to floats once, channel by channel, and each tap loads
// them a lane group at a time. The floats are the texel bytes themselves (the division by 255 stays in
// the weights) of columns clamped into the texture as the clamp-to-edge read clamps them, so a tap's
// products and sums are the texel read's, bit for bit. A group whose columns are not where the rows'
// layout serves them (an odd source width, or reads far beyond the edges) takes the texel reads instead.

constexpr int kRowRun = 64;                              // pixels per conversion of the rows
constexpr int kRowColumns = 2 * (kRowRun + kLanes) + 8;  // a 2:1 reduction reads two columns per pixel
constexpr int kMaxRows = 10;                             // rows the taps of a span read at most
constexpr int kHalfColumns = kRowColumns / 2;

// How a row's columns are kept: in order; even and odd columns apart, so a 2:1 reduction, whose lanes
// read every other column, loads them as consecutive floats; or each column twice, so a 1:2 enlargement,
// whose lanes read each column pair two lanes running, loads them as consecutive floats too (moving them
// into the lanes with a permute per load was a quarter of fs_up's time).
enum class RowLayout { InOrder, EvenOdd, Doubled };

// Columns a row holds in the layout.
template <RowLayout L>
constexpr int32_t row_capacity() {
  return L == RowLayout::Doubled ? kRowColumns / 2 : kRowColumns;
}

// The rows of a call's pixel rows keep their texel rows converted between those pixel rows while they
// read the same columns: a row of fs_up's source is read by about a dozen rows of its target, one of
// fs_down's by two, one of a blur window's backdrop by four.
struct SourceRows {
  int32_t x0 = 0;                                     // first column held (before clamping)
  int32_t n = 0;                                      // columns held
  int32_t asked = -1;                                 // the columns asked for (hold_columns): [x0, x0 + asked)
  int32_t inside = 0, inside_end = 0, vector_end = 0; // how convert_rows covers them (set_columns)
  int count = 0;                                      // rows held
  int32_t row[kMaxRows];                              // each one's texture row, clamped
  uint32_t reader[kMaxRows];                          // the last pixel row of the call that read it
  int pending = 0;                                    // slots taken since the last convert_rows
  int to_convert[kMaxRows];                           // which ones
  alignas(32) float texel[kMaxRows][4][kRowColumns];  // r, g, b, a of each row (EvenOdd: odd columns from
                                                      // kHalfColumns; Doubled: column k at 2k and 2k + 1)
};

// The even and odd 32-bit lanes of the 2 * kLanes values a, b, in order.
[[gnu::always_inline]] inline void even_odd(I a, I b, I& even, I& odd) {
#if ORVL_LANES == 16
  const I evens = 2 * lane_index_i();
  even = permute2(a, evens, b);
  odd = permute2(a, evens + 1, b);
#elif ORVL_LANES == 8
  const __m256 fa = reinterpret_cast<__m256>(a), fb = reinterpret_cast<__m256>(b);
  const __m256 e = _mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)), o = _mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1));
  even = reinterpret_cast<I>(_mm256_permute4x64_pd(reinterpret_cast<__m256d>(e), _MM_SHUFFLE(3, 1, 2, 0)));
  odd = reinterpret_cast<I>(_mm256_permute4x64_pd(reinterpret_cast<__m256d>(o), _MM_SHUFFLE(3, 1, 2, 0)));
#else
  const __m128 fa = reinterpret_cast<__m128>(a), fb = reinterpret_cast<__m128>(b);
  even = reinterpret_cast<I>(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  odd = reinterpret_cast<I>(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
#endif
}

// v's lanes each twice, in order: lanes 0 .. kLanes / 2 - 1 into lo, the others into hi.
[[gnu::always_inline]] inline void doubled(F v, F& lo, F& hi) {
#if ORVL_LANES >= 8
  const I half = lane_index_i() >> 1;
  lo = permute(v, half);
  hi = permute(v, half + kLanes / 2);
#else
  lo = _mm_unpacklo_ps(v, v);
  hi = _mm_unpackhi_ps(v, v);
#endif
}

// Holds the columns [x0, x0 + n): the rows held stay if they hold those already, else they are dropped.
// Works out which of them convert_rows converts a vector at a time.
template <RowLayout L>
void set_columns(SourceRows& rows, const wgpu::TextureData& t, int32_t x0, int32_t n) {
  if (x0 == rows.x0 && n == rows.asked) return;
  rows.count = 0;
  rows.pending = 0;
  rows.x0 = x0;
  rows.asked = n;
  const int32_t wm = static_cast<int32_t>(t.width) - 1;
  // Columns inside the texture: [inside, inside_end).
  int32_t inside = std::clamp(-x0, 0, n), inside_end = std::clamp(wm + 1 - x0, inside, n);
  if (L == RowLayout::EvenOdd && (inside & 1) && inside < inside_end) ++inside;  // the vectors start on an even column
  constexpr int32_t step = L == RowLayout::EvenOdd ? 2 * kLanes : kLanes;
  // The last vector may convert a few columns past n where the texture and the rows have them.
  const int32_t room = std::min(row_capacity<L>(), wm + 1 - x0);
  int32_t vector_end = inside;
  while (vector_end < inside_end && vector_end + step <= room) vector_end += step;
  rows.inside = inside;
  rows.inside_end = inside_end;
  rows.vector_end = vector_end;
  rows.n = std::max(n, vector_end);
}

// Converts the columns held of the rows taken since the last call (source_row).
template <RowLayout L>
void convert_rows(SourceRows& rows, const wgpu::TextureData& t) {
  const bool bgra = t.layout == wgpu::TexelLayout::Bgra8;
  int shift[4];
  for (int ch = 0; ch < 4; ++ch) shift[ch] = 8 * (bgra && ch != 1 && ch != 3 ? 2 - ch : ch);
  const int32_t wm = static_cast<int32_t>(t.width) - 1, x0 = rows.x0, n = rows.asked;
  const int32_t inside = rows.inside, vector_end = rows.vector_end;
  auto at = [](int32_t k) {
    return L == RowLayout::EvenOdd ? (k & 1 ? kHalfColumns : 0) + k / 2 : L == RowLayout::Doubled ? 2 * k : k;
  };
  constexpr int32_t step = L == RowLayout::EvenOdd ? 2 * kLanes : kLanes;
  for (int p = 0; p < rows.pending; ++p) {
    const int slot = rows.to_convert[p];
    const uint8_t* line = t.pixels + static_cast<std::size_t>(rows.row[slot]) * t.row_bytes;
    float(*dst)[kRowColumns] = rows.texel[slot];
    auto one = [&](int32_t k) {
      uint32_t bits;
      std::memcpy(&bits, line + 4 * std::clamp(x0 + k, 0, wm), 4);
      for (int ch = 0; ch < 4; ++ch) {
        const float v = static_cast<float>((bits >> shift[ch]) & 0xFF);
        dst[ch][at(k)] = v;
        if (L == RowLayout::Doubled) dst[ch][at(k) + 1] = v;
      }
    };
    for (int32_t k = 0; k < inside; ++k) one(k);
    for (int32_t k = inside; k < vector_end; k += step) {
      I a;
      std::memcpy(&a, line + 4 * (x0 + k), sizeof a);
      if constexpr (L == RowLayout::EvenOdd) {
        I b, even, odd;
        std::memcpy(&b, line + 4 * (x0 + k + kLanes), sizeof b);
        even_odd(a, b, even, odd);
        for (int ch = 0; ch < 4; ++ch) {
          store_f(&dst[ch][k / 2], to_f((even >> shift[ch]) & 0xFF));
          store_f(&dst[ch][kHalfColumns + k / 2], to_f((odd >> shift[ch]) & 0xFF));
        }
      } else if constexpr (L == RowLayout::Doubled) {
        for (int ch = 0; ch < 4; ++ch) {
          F lo, hi;
          doubled(to_f((a >> shift[ch]) & 0xFF), lo, hi);
          store_f(&dst[ch][2 * k], lo);
          store_f(&dst[ch][2 * k + kLanes], hi);
        }
      } else {
        for (int ch = 0; ch < 4; ++ch) store_f(&dst[ch][k], to_f((a >> shift[ch]) & 0xFF));
      }
    }
    for (int32_t k = vector_end; k < n; ++k) one(k);
  }
  rows.pending = 0;
}

// The slot of texture row r (already clamped) for the call's pixel row `reader`, to be converted by
// convert_rows if new. The call's pixel rows come in order, so a row read longest ago is the one those
// after it are the least likely to read again (when they do, it is only converted again); one read by
// the pixel row before is kept, though this one may not have asked for it yet. A slot read by neither
// goes first, so that a pass reading few rows keeps them in few slots (in the first level of the cache,
// with the outputs of the call's rows); else a new one; else the one read longest ago, never one of this
// pixel row's, whose taps read at most kMaxRows texel rows.
[[gnu::always_inline]] inline int source_row(SourceRows& rows, int32_t r, uint32_t reader) {
  for (int i = 0; i < rows.count; ++i)
    if (rows.row[i] == r) {
      rows.reader[i] = reader;
      return i;
    }
  int slot = -1;
  for (int i = 0; i < rows.count; ++i)
    if (rows.reader[i] + 1 < reader && (slot < 0 || rows.reader[i] < rows.reader[slot])) slot = i;
  if (slot < 0 && rows.count < kMaxRows) slot = rows.count++;
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < kMaxRows; ++i)
      if (rows.reader[i] < rows.reader[slot]) slot = i;
  }
  rows.reader[slot] = reader;
  rows.row[slot] = r;
  rows.to_convert[rows.pending++] = slot;
  return slot;
}

// Where a tap's lanes find columns bx and bx + 1 in a cached row.
struct ColumnPick {
  int32_t first = 0;  // EvenOdd, Doubled: where lane 0's column bx is; InOrder: the first column loaded
  int32_t second = 0; // EvenOdd: where lane 0's column bx + 1 is
  I lane;             // InOrder: each lane's column bx counted from `first`
};

// False when some lane's columns are not held, or the lanes do not read every other column (EvenOdd) or
// each column two lanes running (Doubled).
template <RowLayout L>
[[gnu::always_inline]] inline bool pick_columns(const SourceRows& rows, I bx, ColumnPick& p) {
  const I rel = bx - rows.x0;
  const int32_t r0 = rel[0];
  if constexpr (L == RowLayout::Doubled) {
    // Lane j reads column (q + j) / 2, and the one after it two floats on; lane 1 gives q's parity.
    const int32_t q = r0 + rel[1];
    if (q < 0 || q + 2 + kLanes > 2 * rows.n || !all(((q + lane_index_i()) >> 1) == rel)) return false;
    p.first = q;
    return true;
  } else if constexpr (L == RowLayout::EvenOdd) {
    if (r0 < 0 || r0 + 2 * kLanes > rows.n || !all(rel == r0 + 2 * lane_index_i())) return false;
    p.first = (r0 & 1 ? kHalfColumns : 0) + r0 / 2;
    p.second = (r0 & 1 ? 0 : kHalfColumns) + (r0 + 1) / 2;
    return true;
  } else {
#if ORVL_LANES >= 8
    // One load of kLanes columns and a permute serve lanes that read at most kLanes - 1 columns apart.
    p.first = r0;
    p.lane = rel - r0;
    return r0 >= 0 && r0 + kLanes <= rows.n && all((p.lane >= 0) & (p.lane <= kLanes - 2));
#else
    p.first = 0;
    p.lane = rel;
    return all((rel >= 0) & (rel + 1 < rows.n));
#endif
  }
}

// Columns bx and bx + 1 of one channel of one cached row, for every lane.
template <RowLayout L>
[[gnu::always_inline]] inline void fetch_columns(const float* channel, const ColumnPick& p, F& left, F& right) {
  if constexpr (L == RowLayout::EvenOdd) {
    left = load_f(channel + p.first);
    right = load_f(channel + p.second);
  } else if constexpr (L == RowLayout::Doubled) {
    left = load_f(channel + p.first);
    right = load_f(channel + p.first + 2);
  } else {
#if ORVL_LANES >= 8
    const F v = load_f(channel + p.first);
    left = permute(v, p.lane);
    right = permute(v, p.lane + 1);
#else
    for (int j = 0; j < kLanes; ++j) left[j] = channel[p.lane[j]], right[j] = channel[p.lane[j] + 1];
#endif
  }
}

// Asks for the cache lines of the held columns of texture rows first .. last (clamped into the texture),
// which the next pixel row converts: the source rows of the blur chain's first reduction were written a
// whole pass before and come from the last cache level or memory, a short run of lines in a different page
// each, which the hardware's own prefetch does not get ahead of.
inline void prefetch_source_rows(const SourceRows& rows, const wgpu::TextureData& t, int32_t first, int32_t last) {
  const int32_t hm = static_cast<int32_t>(t.height) - 1, wm = static_cast<int32_t>(t.width) - 1;
  const std::size_t from = 4 * std::size_t(std::clamp(rows.x0, 0, wm)) & ~std::size_t(63);
  const std::size_t to = 4 * std::size_t(std::clamp(rows.x0 + rows.n - 1, 0, wm)) + 3;
  for (int32_t r = std::max(first, 0); r <= std::min(last, hm); ++r) {
    const uint8_t* line = t.pixels + std::size_t(r) * t.row_bytes;
    for (std::size_t at = from; at <= to; at += 64) _mm_prefetch(reinterpret_cast<const char*>(line + at), _MM_HINT_T0);
  }
}

// A tap's two rows and its weights' vertical part, the same for every pixel of a span along which the
// texel row does not change.
// (No default values: a span fills one per tap, and zeroing the array first showed in the profile.)
struct TapRows {
  int top, bottom;  // slots of rows y0 and y1
  float ay;         // the read's vertical fraction
};

// The tap's rows for the call's pixel row `reader` (convert_rows converts those not held).
[[gnu::always_inline]] inline TapRows tap_rows(SourceRows& rows, const wgpu::TextureData& t, float gy, uint32_t reader) {
  const int32_t by = wgpu::native_detail::floor_i(gy), hm = static_cast<int32_t>(t.height) - 1;
  const int top = source_row(rows, wgpu::native_detail::clamp_i(by, hm), reader);
  return {top, source_row(rows, wgpu::native_detail::clamp_i(by + 1, hm), reader), gy - static_cast<float>(by)};
}

// The bilinear read of sample_rgba at texel columns gx (lanes) on the tap's rows, from the cached rows;
// false when the lanes' columns are not where the rows serve them.
template <RowLayout L>
[[gnu::always_inline]] inline bool cached_tap(const SourceRows& rows, const TapRows& tr, F gx, F c[4]) {
  const I bx = floor_i(gx);
  ColumnPick p;
  if (!pick_columns<L>(rows, bx, p)) return false;
  const F one = splat(1.0f), k = splat(1.0f / 255.0f);
  const F ax = gx - to_f(bx), ay = splat(tr.ay);
  const F nx = one - ax, ny = one - ay;
  const F w00 = nx * ny * k, w10 = ax * ny * k, w01 = nx * ay * k, w11 = ax * ay * k;
  for (int ch = 0; ch < 4; ++ch) {
    F t00, t10, t01, t11;
    fetch_columns<L>(rows.texel[tr.top][ch], p, t00, t10);
    fetch_columns<L>(rows.texel[tr.bottom][ch], p, t01, t11);
    c[ch] = t00 * w00 + t10 * w10 + t01 * w01 + t11 * w11;
  }
  return true;
}

// Holds the columns the runs' taps read for pixels [from, to) of the span (and the lanes of its last group
// beyond), texel column gx = (u + offset) * width - 0.5 along the span, u = base + i * step; false where
// they are too many to hold.
template <RowLayout L>
inline bool hold_columns(SourceRows& rows, const wgpu::TextureData& t, float base, float step, float lo_offset,
                         float hi_offset, float scale, float width, uint32_t from, uint32_t to) {
  const uint32_t last = from + (to - from + kLanes - 1) / kLanes * kLanes - 1;
  float lo = 1e30f, hi = -1e30f;
  for (const uint32_t i : {from, last})
    for (const float o : {lo_offset, hi_offset}) {
      const float gx = (base + static_cast<float>(i) * step + o) / scale * width - 0.5f;
      lo = std::min(lo, gx), hi = std::max(hi, gx);
    }
  if (!(lo > -1e7f && hi < 1e7f)) return false;
  const int32_t x0 = wgpu::native_detail::floor_i(lo) - 1;
  // Beyond the last column read: the kLanes-column loads of a lane group that reads only about half as many.
  const int32_t n = wgpu::native_detail::floor_i(hi) + 3 + kLanes - x0;
  if (n > row_capacity<L>()) return false;
  set_columns<L>(rows, t, x0, n);
  return true;
}

// Whether the lanes read the columns of a 1:2 enlargement (a texel column per two pixels, near enough
// for groups of kLanes to step through them two lanes a column), which the Doubled layout serves.
inline bool enlarges_twice(float columns_per_pixel) {
  return columns_per_pixel > 0.45f && columns_per_pixel < 0.55f;
}

// The full-screen passes of the blur chain: a copy, a 2:1 reduction and a 1:2 enlargement.
enum class FullPass { Blit, Down, Up };

// The taps of fs_down and fs_up: offsets in texel steps and weights, summed in this order.
struct Tap {
  float dx, dy, weight;
};
constexpr Tap kBlitTaps[] = {{0, 0, 1}};
constexpr Tap kDownTaps[] = {{0, 0, 4}, {-1, -1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, 1, 1}};
constexpr Tap kUpTaps[] = {{-2, 0, 1}, {0, 2, 1}, {2, 0, 1}, {0, -2, 1}, {-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-1, -1, 2}};
template <FullPass Kind>
constexpr std::span<const Tap> taps_of() {
  if constexpr (Kind == FullPass::Blit) return kBlitTaps;
  else if constexpr (Kind == FullPass::Down) return kDownTaps;
  else return kUpTaps;
}

// How many of the taps' vertical offsets differ: each reads two texel rows.
template <FullPass Kind>
constexpr std::size_t distinct_rows_of() {
  std::size_t n = 0;
  for (std::size_t k = 0; k < taps_of<Kind>().size(); ++k) {
    bool seen = false;
    for (std::size_t j = 0; j < k; ++j) seen = seen || taps_of<Kind>()[j].dy == taps_of<Kind>()[k].dy;
    n += seen ? 0 : 1;
  }
  return n;
}

// The first of the taps of Kind with the same horizontal offset as tap k: the two read the same columns.
template <FullPass Kind>
constexpr std::size_t same_columns_as(std::size_t k) {
  std::size_t j = 0;
  while (taps_of<Kind>()[j].dx != taps_of<Kind>()[k].dx) ++j;
  return j;
}

// A tap's two cached rows (their first channel; the others follow kRowColumns floats apart) and its
// vertical fraction, for the pixels of a run.
struct TapRun {
  const float* top;
  const float* bottom;
  float ay;
};

// The twin's sum of the taps of Kind from the cached rows, each tap's bilinear read as cached_tap's, in the
// twin's order; false (nothing summed) when some tap's lanes are not where the rows serve them.
// Every tap's columns are picked before any product, so that the products run without a branch between
// them (with a check after each tap the compiler kept the earlier taps' loads and products on the stack);
// a tap at the same horizontal offset as an earlier one takes that one's pick.
// A tap's weight (1, 2 or 4) goes into its bilinear weights: scaling by a power of two commutes with
// every rounding of the read, whose weights and products are zero or far above the subnormals (a nonzero
// fraction of a texel coordinate within +-1e7 is at least 2^-25, so a weight is at least about 2^-58),
// so the read of t * (w * 4) is the read of t * w times 4, bit for bit.
template <FullPass Kind, RowLayout L>
[[gnu::always_inline]] inline bool cached_taps(const SourceRows& rows, const TapRun* tap_run, F u, float hx, float tw,
                                               F sum[4]) {
  constexpr std::span<const Tap> taps = taps_of<Kind>();
  constexpr std::size_t count = taps.size();
  ColumnPick pick[count];
  F ax[count];
  auto pick_tap = [&](auto index) __attribute__((always_inline)) {
    constexpr std::size_t k = decltype(index)::value, same = same_columns_as<Kind>(k);
    if constexpr (same < k) {
      pick[k] = pick[same], ax[k] = ax[same];
      return true;
    } else {
      const F gx = (u + hx * taps[k].dx) * tw - 0.5f;
      const I bx = floor_i(gx);
      ax[k] = gx - to_f(bx);
      return pick_columns<L>(rows, bx, pick[k]);
    }
  };
  auto add_tap = [&](auto index) __attribute__((always_inline)) {
    constexpr std::size_t k = decltype(index)::value;
    const TapRun& tr = tap_run[k];
    const F a = ax[k];
    const F one = splat(1.0f), scale = splat(1.0f / 255.0f * taps[k].weight);
    const F ay = splat(tr.ay), nx = one - a, ny = one - ay;
    const F w00 = nx * ny * scale, w10 = a * ny * scale, w01 = nx * ay * scale, w11 = a * ay * scale;
    for (int ch = 0; ch < 4; ++ch) {
      F t00, t10, t01, t11;
      fetch_columns<L>(tr.top + ch * kRowColumns, pick[k], t00, t10);
      fetch_columns<L>(tr.bottom + ch * kRowColumns, pick[k], t01, t11);
      const F c = t00 * w00 + t10 * w10 + t01 * w01 + t11 * w11;
      sum[ch] = k == 0 ? c : sum[ch] + c;
    }
    return true;
  };
  return [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
    if (!(pick_tap(std::integral_constant<std::size_t, K>{}) && ...)) return false;
    (add_tap(std::integral_constant<std::size_t, K>{}), ...);
    return true;
  }(std::make_index_sequence<count>{});
}

}  // namespace
