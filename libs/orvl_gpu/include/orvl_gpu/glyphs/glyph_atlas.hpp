#pragma once
// The glyph atlas: a square one-byte-per-pixel texture filled by a shelf packer, the map from glyph
// image keys to their places, and the uploads the next frame writes into the texture. The texture, its
// view and bind group ("orvel-glyph-atlas", "orvel-glyph-bind-group") are GPU objects and live beside
// this record in the renderer, so the packing and the glyph pass can run and be tested without a device.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvl/platform/text/text.hpp"

namespace orvl {

namespace ptext = orvl::platform::text;

inline constexpr uint32_t kGlyphAtlasInitialSide = 512;
inline constexpr uint32_t kGlyphAtlasMaxSide = 4096;

struct AtlasShelf {
  uint32_t y = 0;
  uint32_t height = 0;
  uint32_t next_x = 0;  // next free x
  bool operator==(const AtlasShelf&) const = default;
};

struct GlyphPlacement {
  uint32_t x = 0, y = 0, width = 0, height = 0;  // the glyph's rectangle in the atlas
  int32_t left = 0, top = 0;  // image offset from the pen position; top is measured up from the baseline
  bool operator==(const GlyphPlacement&) const = default;
};

struct GlyphLookup {
  enum class Kind : uint8_t { Empty, Placed, AtlasFull };
  Kind kind = Kind::Empty;     // Empty: nothing to draw; AtlasFull: the frame must grow or clear the atlas
  GlyphPlacement placement{};  // for Placed
  bool operator==(const GlyphLookup&) const = default;
};

struct GlyphUpload {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  int32_t left = 0, top = 0;
  std::vector<uint8_t> pixels;  // width x height coverage bytes, rows top to bottom
};

struct AtlasPosition {
  uint32_t x = 0, y = 0;
  bool operator==(const AtlasPosition&) const = default;
};

// Names one state of an atlas's places. A place once given to a glyph stays its place until the atlas is
// reset, so places remembered outside the atlas (in a cached layout) stay good while the name is the same.
// A reset gives a new name, and so does every copy or move: two records that go on packing on their own
// would give one place to different glyphs, and a moved-from record starts empty.
class AtlasGeneration {
 public:
  AtlasGeneration() : id_(next()) {}
  AtlasGeneration(const AtlasGeneration&) : id_(next()) {}
  AtlasGeneration(AtlasGeneration&& other) noexcept : id_(next()) { other.renew(); }
  AtlasGeneration& operator=(const AtlasGeneration&) {
    renew();
    return *this;
  }
  AtlasGeneration& operator=(AtlasGeneration&& other) noexcept {
    renew();
    other.renew();
    return *this;
  }
  ~AtlasGeneration() = default;

  void renew() { id_ = next(); }
  uint64_t id() const { return id_; }  // never 0, never the same for two states

 private:
  static uint64_t next();
  uint64_t id_;
};

struct GlyphAtlas {
  AtlasGeneration generation;  // renewed by every reset (glyph places move)
  std::vector<AtlasShelf> shelves;
  uint32_t side = kGlyphAtlasInitialSide;  // doubled on overflow up to kGlyphAtlasMaxSide
  uint32_t next_row = 0;                   // y at which the next shelf starts
  std::vector<GlyphUpload> pending_uploads;
  std::unordered_map<ptext::CacheKey, GlyphLookup, ptext::CacheKeyHash> glyph_map;
};

GlyphAtlas new_glyph_atlas(uint32_t side = kGlyphAtlasInitialSide);
// Empties shelves, glyph map and pending uploads, sets the side (growing or clearing after overflow) and
// renews the generation.
void reset_glyph_atlas(GlyphAtlas& atlas, uint32_t side);

// The atlas place of a glyph image, rasterising and queueing its upload on first request.
GlyphLookup get_glyph(GlyphAtlas& atlas, const ptext::CacheKey& key, ptext::FontSystem& fonts,
                      ptext::GlyphCache& cache);

// A w x h place (plus one pixel of padding right and below), or none.
[[nodiscard]] std::optional<AtlasPosition> shelf_allocate(GlyphAtlas& atlas, uint32_t width, uint32_t height);

// One coverage byte per pixel of a colour image (its alpha) or a subpixel mask (mean of r, g, b).
std::vector<uint8_t> color_glyph_coverage(const ptext::GlyphImage& image);
std::vector<uint8_t> subpixel_glyph_coverage(const ptext::GlyphImage& image);

}  // namespace orvl
