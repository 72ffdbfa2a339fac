#pragma once
// The kernels pass execution calls: shading a draw's vertices into prims, and a tile's prims into pixels.

#include <cstring>
#include <memory>
#include <span>

#include "internal.hpp"

namespace orvl::wgpu::detail {

// The draw's pipeline, resolved resources, blend and flat varyings, once per draw.
DrawSetup make_draw_setup(const DrawCommand& d);

// Shades every vertex of draw `index` (its setup already in s.draws) and appends its triangles to s.prims
// and s.planes, clipped to the width x height target.
void build_draw(PassScratch& s, uint32_t index, const DrawCommand& d, uint32_t width, uint32_t height);

// Writes `n` bytes over a target's `row` unless it holds them already (so that an unchanged tile is known
// without a copy of what it held); true when it did not.
inline bool write_row(uint8_t* row, const uint8_t* bytes, std::size_t n) {
  if (std::memcmp(row, bytes, n) == 0) return false;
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
