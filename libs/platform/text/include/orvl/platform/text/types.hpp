#pragma once
// Plain records shared by the font database, the layout buffers and the glyph rasteriser.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvl::platform::text {

// A face in a FontSystem, numbered in the order faces became known (embedded faces first).
using FontId = uint32_t;

enum class Style : uint8_t { Normal, Italic, Oblique };

// A packed colour: alpha in the top byte, then red, green, blue.
struct Color {
  uint32_t argb = 0xff000000u;
  static constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return Color{(uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b}};
  }
  constexpr uint8_t a() const { return static_cast<uint8_t>(argb >> 24); }
  constexpr uint8_t r() const { return static_cast<uint8_t>(argb >> 16); }
  constexpr uint8_t g() const { return static_cast<uint8_t>(argb >> 8); }
  constexpr uint8_t b() const { return static_cast<uint8_t>(argb); }
  bool operator==(const Color&) const = default;
};

// Font size and line height in pixels. A line is line_height tall; the font's ascent-plus-descent box
// sits centred in it (half the leading above, half below), so the baseline is where a reader expects it
// whatever the line height.
struct Metrics {
  float font_size = 14.0f;
  float line_height = 17.5f;
  bool operator==(const Metrics&) const = default;
};

enum class Wrap : uint8_t {
  None,         // one line per paragraph, however long
  Word,         // break at line-break opportunities (UAX #14); a word wider than the line overflows it
  Glyph,        // break between any two glyph clusters
  WordOrGlyph,  // by word, and a word wider than the line by glyph
};

// What a piece of text asks of the font database. `family` is a family name ("Inter") or a generic one
// ("sans-serif", "monospace") that only the system's fonts resolve.
struct Attrs {
  std::string family = "sans-serif";
  uint16_t weight = 400;                // CSS weight, 1..1000
  Style style = Style::Normal;
  uint16_t stretch = 100;               // width in percent of normal; 100 = normal
  std::optional<Color> color;           // none: the caller's colour
  std::optional<Metrics> metrics;       // none: the buffer's metrics
  bool operator==(const Attrs&) const = default;
};

// Glyphs are positioned horizontally at quarter pixels: at text sizes a quarter pixel is the smallest
// shift the eye can tell in a run of letters, and four images per glyph keep the atlas small. Vertical
// positions snap to whole pixels because every baseline is rounded to one.
inline constexpr uint8_t kSubpixelBins = 4;

// Names one rasterised glyph image: face, glyph, size and horizontal subpixel position.
struct CacheKey {
  FontId font = 0;
  uint32_t glyph = 0;       // glyph index in the face
  uint32_t size_bits = 0;   // the font size in pixels, as the bits of a 32-bit float
  uint8_t x_bin = 0;        // 0 .. kSubpixelBins-1: x offset of bin / kSubpixelBins pixel
  uint8_t flags = 0;        // kFakeItalic when an upright face stands in for an italic one
  bool operator==(const CacheKey&) const = default;
  float font_size() const { return std::bit_cast<float>(size_bits); }
};
inline constexpr uint8_t kFakeItalic = 1;

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& k) const noexcept {
    uint64_t h = (uint64_t{k.font} << 32) ^ k.glyph;
    h = h * 0x9e3779b97f4a7c15ull ^ (uint64_t{k.size_bits} << 16 | uint64_t{k.x_bin} << 8 | k.flags);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

}  // namespace orvl::platform::text
