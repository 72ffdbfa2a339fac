#include "orvl_gpu/glyphs/glyph_atlas.hpp"

#include <algorithm>
#include <atomic>

namespace orvl {

uint64_t AtlasGeneration::next() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

GlyphAtlas new_glyph_atlas(uint32_t side) {
  GlyphAtlas atlas;
  atlas.side = side;
  return atlas;
}

void reset_glyph_atlas(GlyphAtlas& atlas, uint32_t side) {
  atlas.shelves.clear();
  atlas.side = side;
  atlas.next_row = 0;
  atlas.pending_uploads.clear();
  atlas.glyph_map.clear();
  atlas.generation.renew();
}

std::optional<AtlasPosition> shelf_allocate(GlyphAtlas& atlas, uint32_t width, uint32_t height) {
  const uint64_t s = atlas.side;
  // one pixel of padding right and below keeps the sampler from bleeding a neighbour into the glyph
  const uint64_t w = uint64_t{width} + 1, h = uint64_t{height} + 1;
  if (w > s || h > s) return std::nullopt;
  // a shelf taller than the glyph by more than half again (plus a little) wastes more than it saves;
  // the limit counts from the glyph's own height, not the padded one
  const uint64_t tallest = uint64_t{height} + (h / 2) + 3;
  AtlasShelf* best = nullptr;
  for (AtlasShelf& shelf : atlas.shelves) {
    if (shelf.height < h || shelf.height > tallest || shelf.next_x + w > s) continue;
    if (!best || shelf.height < best->height) best = &shelf;
  }
  if (best) {
    AtlasPosition pos{best->next_x, best->y};
    best->next_x += static_cast<uint32_t>(w);
    return pos;
  }
  if (atlas.next_row + h > s) return std::nullopt;
  const uint32_t y = atlas.next_row;
  atlas.shelves.push_back({y, static_cast<uint32_t>(h), static_cast<uint32_t>(w)});
  atlas.next_row += static_cast<uint32_t>(h);
  return AtlasPosition{0, y};
}

std::vector<uint8_t> color_glyph_coverage(const ptext::GlyphImage& image) {
  const std::size_t n = std::size_t{image.width} * image.height;
  std::vector<uint8_t> out(n);
  for (std::size_t i = 0; i < n && i * 4 + 3 < image.data.size(); ++i) out[i] = image.data[i * 4 + 3];
  return out;
}

std::vector<uint8_t> subpixel_glyph_coverage(const ptext::GlyphImage& image) {
  const std::size_t n = std::size_t{image.width} * image.height;
  std::vector<uint8_t> out(n);
  for (std::size_t i = 0; i < n && i * 4 + 2 < image.data.size(); ++i)
    out[i] = static_cast<uint8_t>((unsigned{image.data[i * 4]} + image.data[i * 4 + 1] + image.data[i * 4 + 2]) / 3);
  return out;
}

GlyphLookup get_glyph(GlyphAtlas& atlas, const ptext::CacheKey& key, ptext::FontSystem& fonts,
                      ptext::GlyphCache& cache) {
  if (auto it = atlas.glyph_map.find(key); it != atlas.glyph_map.end()) return it->second;
  const std::optional<ptext::GlyphImage>& image = cache.get_image(fonts, key);
  // A glyph without ink, or one that would not fit even the largest atlas, is remembered as empty:
  // otherwise the oversized one would report a full atlas and force a regrowth in every frame.
  if (!image || image->width == 0 || image->height == 0 || image->width + 1 > kGlyphAtlasMaxSide ||
      image->height + 1 > kGlyphAtlasMaxSide) {
    atlas.glyph_map.emplace(key, GlyphLookup{});
    return GlyphLookup{};
  }
  const auto pos = shelf_allocate(atlas, image->width, image->height);
  if (!pos) return GlyphLookup{GlyphLookup::Kind::AtlasFull, {}};
  GlyphUpload up{pos->x, pos->y, image->width, image->height, image->left, image->top, {}};
  switch (image->content) {
    case ptext::GlyphContent::Mask:
      up.pixels.assign(image->data.begin(),
                       image->data.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                 image->data.size(), std::size_t{image->width} * image->height)));
      up.pixels.resize(std::size_t{image->width} * image->height, 0);
      break;
    case ptext::GlyphContent::SubpixelMask: up.pixels = subpixel_glyph_coverage(*image); break;
    case ptext::GlyphContent::Color: up.pixels = color_glyph_coverage(*image); break;
  }
  const GlyphLookup placed{GlyphLookup::Kind::Placed,
                           GlyphPlacement{up.x, up.y, up.width, up.height, up.left, up.top}};
  atlas.pending_uploads.push_back(std::move(up));
  atlas.glyph_map.emplace(key, placed);
  return placed;
}

}  // namespace orvl
