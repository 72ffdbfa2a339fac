#pragma once
// The kernels pass execution calls: shading a draw's vertices into prims, and a tile's prims into pixels.

#include <cstring>
#include <immintrin.h>
#include <memory>
#include <span>

#include "internal.hpp"

namespace orvl::wgpu::detail {

// The draw's pipeline, resolved resources, blend and flat varyings, once per draw.
DrawSetup make_draw_setup(const DrawCommand& d);

// Shades every vertex of draw `index` (its setup already in s.draws) and appends its triangles to s.prims
// and s.planes, clipped to the width x height target.
void build_draw(PassScratch& s, uint32_t index, const DrawCommand& d, uint32_t width, uint32_t height);

// Whether the n bytes at a and at b are the same: the differences of 64 bytes at a time gathered in one
// vector and tested once, without a call per row or a branch per block (a tile's rows are nearly always
// the same as the target's, so stopping at the first difference gains nothing).
inline bool same_bytes(const uint8_t* a, const uint8_t* b, std::size_t n) {
  __m128i diff = _mm_setzero_si128();
  std::size_t i = 0;
  auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; i + 64 <= n; i += 64) {
    const __m128i d0 = _mm_xor_si128(at(a + i), at(b + i)), d1 = _mm_xor_si128(at(a + i + 16), at(b + i + 16));
    const __m128i d2 = _mm_xor_si128(at(a + i + 32), at(b + i + 32));
    const __m128i d3 = _mm_xor_si128(at(a + i + 48), at(b + i + 48));
    diff = _mm_or_si128(diff, _mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)));
  }
  for (; i + 16 <= n; i += 16) diff = _mm_or_si128(diff, _mm_xor_si128(at(a + i), at(b + i)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF) return false;
  // Most rows (four-channel, a multiple of four texels wide) leave nothing: no call for none.
  return i == n || std::memcmp(a + i, b + i, n - i) == 0;
}
// Writes `n` bytes over a target's `row` unless it holds them already (so that an unchanged tile is known
// without a copy of what it held); true when it did not.
inline bool write_row(uint8_t* row, const uint8_t* bytes, std::size_t n) {
  if (same_bytes(row, bytes, n)) return false;
  std::memcpy(row, bytes, n);
  return true;
}

// Asks for the n bytes at p. A loop of write_row calls asks for the rows kRowsAhead below the one it
// compares: asked for only when a tile is begun, a tile's rows were out of the nearest caches again by
// the time it was stored, and the comparisons waited on them.
inline void prefetch_bytes(const uint8_t* p, std::size_t n) {
  for (std::size_t k = 0; k < n; k += 64) __builtin_prefetch(p + k);
  if (n > 0) __builtin_prefetch(p + n - 1);
}
constexpr int32_t kRowsAhead = 4;

// One worker's pixels of a tile; its layout is the kernels' own.
struct TileBuffer;
std::shared_ptr<TileBuffer> make_tile_buffer();

// Starts tile `tile` of the target as `start` says, draws the prims of `bin` in order and stores it; true
// when a texel of the target changed. Writes nothing outside the tile.
bool shade_tile(const PassScratch& s, const TargetInfo& t, const PassRecord& pass, const TileStart& start,
                uint32_t tile, uint32_t tiles_x, std::span<const uint32_t> bin, TileBuffer& buf);

}  // namespace orvl::wgpu::detail
