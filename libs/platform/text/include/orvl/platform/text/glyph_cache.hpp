#pragma once
// The glyph rasteriser (FreeType) and its cache of glyph images.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "orvl/platform/text/font_system.hpp"
#include "orvl/platform/text/types.hpp"

namespace orvl::platform::text {

enum class GlyphContent : uint8_t {
  Mask,          // one coverage byte per pixel
  SubpixelMask,  // four bytes per pixel: red, green, blue coverage and an unused byte
  Color,         // four bytes per pixel: red, green, blue, alpha (straight)
};

struct GlyphImage {
  GlyphContent content = GlyphContent::Mask;
  int32_t left = 0;    // image's left edge from the pen position, pixels
  int32_t top = 0;     // image's top edge above the baseline, pixels
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> data;  // rows top to bottom, no padding
};

struct GlyphCacheOptions {
  bool subpixel_masks = false;  // outline glyphs as SubpixelMask (horizontal RGB) instead of Mask
};

class GlyphCache {
 public:
  GlyphCache() = default;
  explicit GlyphCache(GlyphCacheOptions options) : options_(options) {}

  // The image for `key`, rasterised on first request; none for a glyph without ink (a space) or a
  // face FreeType cannot render. The reference stays valid until clear().
  const std::optional<GlyphImage>& get_image(FontSystem& fonts, const CacheKey& key);
  // Rasterises without caching.
  [[nodiscard]] std::optional<GlyphImage> rasterize(FontSystem& fonts, const CacheKey& key) const;

  std::size_t size() const { return images_.size(); }
  void clear() { images_.clear(); }

 private:
  GlyphCacheOptions options_;
  std::unordered_map<CacheKey, std::optional<GlyphImage>, CacheKeyHash> images_;
};

}  // namespace orvl::platform::text
