#pragma once
// The interface's text service: eight embedded faces, the weight and italic mapping onto them, fixed
// line heights per family, quantised layout keys, word-then-glyph wrapping and a per-frame layout cache.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvl/platform/text/text.hpp"
#include "orvl_gpu/text/placed_glyphs.hpp"

namespace orvl {

namespace ptext = orvl::platform::text;

enum class FontFamily : uint8_t { Inter = 0, NotoSans = 1, FiraMono = 2 };

// "Inter", "Noto Sans" or "Fira Mono".
std::string_view font_family_name(FontFamily family);
// Line height over font size: 1.25 for Inter, 1.5 for the other families. The layouts and the toolkit's
// own measurements both use it, so a measured line is as tall as the laid-out one.
float line_factor(FontFamily family);

// A byte range of a text with its own face, colour and size.
struct StyledSpan {
  uint64_t start = 0, end = 0;          // byte offsets into the text, on character boundaries
  uint32_t size = 0;                    // quarter pixels; 0 = the text's size
  uint16_t weight = 400;
  FontFamily family = FontFamily::Inter;
  std::optional<std::array<uint8_t, 4>> color;  // r, g, b, a; none = the TextDraw's colour
  uint8_t italic = 0;                   // 0 or 1
  bool operator==(const StyledSpan&) const = default;
};

// The key of a laid-out text and, in a TextDraw, its handle.
struct LayoutKey {
  std::string text;
  std::vector<StyledSpan> spans;
  uint32_t size = 0;    // quarter pixels (quantize_font_size)
  uint32_t wrap = 0;    // 0 = no wrapping, else quantize_wrap_width
  uint16_t weight = 400;  // as asked, before the face mapping
  FontFamily family = FontFamily::Inter;
  uint8_t italic = 0;
  // hash_layout_key of the fields above, set by layout_text so that the toolkit's look-up and the glyph
  // pass's find the layout without hashing the text again; 0 = not known (a key built by hand). A key
  // whose fields are changed afterwards must have it set back to 0.
  uint64_t hash = 0;
  // Equal fields make equal keys whether or not their hashes are known; two known hashes that differ
  // settle it without comparing the text.
  bool operator==(const LayoutKey& other) const;
};

bool spans_equal(std::span<const StyledSpan> a, std::span<const StyledSpan> b);
// The hash of a key's fields (never 0, which LayoutKey::hash keeps for "not known"); ignores key.hash.
uint64_t hash_layout_key(const LayoutKey& key);
// The key's known hash, else hash_layout_key.
inline uint64_t layout_key_hash(const LayoutKey& key) { return key.hash != 0 ? key.hash : hash_layout_key(key); }
struct LayoutKeyHash {
  std::size_t operator()(const LayoutKey& key) const noexcept { return static_cast<std::size_t>(layout_key_hash(key)); }
};

// round(4 x px), saturating to 0..UINT32_MAX; negative and NaN give 0.
uint32_t quantize_font_size(float px);
// ceil(4 x max(width, 1)) + 1, saturating before the +1 (a NaN width counts as 1).
uint32_t quantize_wrap_width(float width);

// Sizes that are NaN, below 1/8 pixel (quantised to 0), negative or above kMaxFontSizePx give an empty
// layout (no glyphs, width 0, one line) instead of reaching the rasteriser: no interface text comes near
// the limit, and a larger em would not fit the largest atlas.
inline constexpr float kMaxFontSizePx = 2048.0f;

// What a weight, family and italic flag resolve to among the embedded faces.
struct FaceChoice {
  std::string_view family;  // the family name asked of the font database
  uint16_t weight = 400;    // after clamping and rounding up to a multiple of 100
  bool italic = false;
  float line_factor = 1.25f;  // line height = line_factor x font size (decided by the family asked)
};
FaceChoice map_face(uint16_t weight, FontFamily family, bool italic);
// The font database attributes of a FaceChoice, with no colour and no own metrics.
ptext::Attrs face_attrs(const FaceChoice& choice);

struct CachedLayout {
  ptext::Buffer buffer;      // the laid-out text with its metrics and wrapping
  uint64_t line_count = 1;
  float width = 0.0f;        // widest line, pixels
  uint64_t last_used = 0;    // frame in which layout_text last asked for it
  PlacedGlyphs placed;       // the glyph pass's record of where its glyphs went last time
};

// The laid-out texts by key. A map owns them (its entries never move, so the glyph pass may keep a
// layout's address for the length of a pass), and an open-addressed index of their hashes finds them:
// a power-of-two table probed linearly, at most half full, so a look-up costs no division by a prime
// bucket count and steps over other keys by their hashes alone. Every change goes through here, which
// keeps the two in step.
class LayoutCache {
 public:
  using Map = std::unordered_map<LayoutKey, CachedLayout, LayoutKeyHash>;

  LayoutCache() = default;
  LayoutCache(const LayoutCache& other) : map_(other.map_) { reindex(); }
  LayoutCache(LayoutCache&& other) noexcept;
  LayoutCache& operator=(const LayoutCache& other);
  LayoutCache& operator=(LayoutCache&& other) noexcept;
  ~LayoutCache() = default;

  CachedLayout* find(const LayoutKey& key);
  const CachedLayout* find(const LayoutKey& key) const;
  // Adds a layout under a key that is not cached yet; returns it.
  CachedLayout& insert(const LayoutKey& key, CachedLayout&& layout);
  // Drops every layout the predicate holds for (called with the key and the layout); returns how many.
  template <typename Pred>
  std::size_t erase_if(Pred pred) {
    std::size_t erased = 0;
    for (auto it = map_.begin(); it != map_.end();) {
      if (pred(it->first, it->second)) {
        unindex(&*it);
        it = map_.erase(it);
        ++erased;
      } else {
        ++it;
      }
    }
    return erased;
  }
  void clear() {
    map_.clear();
    slots_.clear();
  }

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Iteration over the entries, in no particular order; values may be changed, keys not.
  Map::iterator begin() { return map_.begin(); }
  Map::iterator end() { return map_.end(); }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }

 private:
  struct Slot {
    uint64_t hash = 0;
    Map::value_type* entry = nullptr;  // null: free
  };
  const Map::value_type* lookup(const LayoutKey& key) const;
  void place(Map::value_type* entry);
  void unindex(const Map::value_type* entry);
  void reindex(std::size_t capacity = 0);

  Map map_;
  std::vector<Slot> slots_;  // empty, or a power of two at least twice the map's size
};

struct TextEngineOptions {
  bool system_fonts = true;  // false: the embedded faces only (tests)
};

struct TextEngine {
  ptext::FontSystem font_system;   // the system's fonts and the eight embedded ones
  ptext::GlyphCache glyph_cache;   // rasterised glyph images
  LayoutCache layouts;
  uint64_t frame = 0;              // advanced once per frame by the toolkit's begin_frame
};

TextEngine new_text_engine(TextEngineOptions options = {});

// Lays the text out unless its key is cached and marks the layout as used in this frame. Only what a
// screen can show of it is shaped (ptext::shown_text); the key keeps the whole text.
LayoutKey layout_text(TextEngine& engine, std::string_view text, float size, uint16_t weight, FontFamily family,
                      bool italic, bool wrap, float wrap_width, std::span<const StyledSpan> spans = {});

// The key of a laid-out text with the measures a caller asks for next, so that drawing a text costs one
// look-up of its key, not one for the layout and one for each measure.
struct MeasuredLayout {
  LayoutKey key;
  float width = 0.0f;        // as layout_width gives it
  uint64_t line_count = 1;   // as layout_line_count gives it
};
// layout_text, returning the layout's measures too.
MeasuredLayout layout_text_measured(TextEngine& engine, std::string_view text, float size, uint16_t weight,
                                    FontFamily family, bool italic, bool wrap, float wrap_width,
                                    std::span<const StyledSpan> spans = {});
// The cached width, 0 when the key is not cached. Does not refresh the layout's last use.
float layout_width(const TextEngine& engine, const LayoutKey& key);
// The cached line count, 1 when the key is not cached. Does not refresh the layout's last use.
uint64_t layout_line_count(const TextEngine& engine, const LayoutKey& key);
// The cached layout (for drawing), null when the key is not cached. Drawing a text at `origin`: for each
// line of layout->buffer.lines() and each glyph g of it, p = g.physical(origin.x, origin.y, 1.0f); the
// glyph's image is get_glyph(atlas, p.key, ...) and its pen position (p.x, p.y + round(line.line_y));
// g.color, when set, overrides the text's colour.
const CachedLayout* find_layout(const TextEngine& engine, const LayoutKey& key);
// The same, for the glyph pass, which keeps its placed glyphs in the layout.
CachedLayout* find_layout(TextEngine& engine, const LayoutKey& key);
// Drops every layout not asked for in this frame or the two before it.
void evict_stale_layouts(TextEngine& engine);

// Gives a buffer its text: base attributes for the whole text, or the pieces that the spans cut out.
void set_buffer_text(ptext::Buffer& buffer, TextEngine& engine, std::string_view text,
                     std::span<const StyledSpan> spans, const ptext::Attrs& base);

// The pieces set_buffer_text makes of a text: byte ranges with the span they come from (none = base).
struct SpanPiece {
  uint64_t start = 0, end = 0;
  std::optional<std::size_t> span;  // index into the spans
  bool operator==(const SpanPiece&) const = default;
};
std::vector<SpanPiece> cut_span_pieces(std::size_t text_length, std::span<const StyledSpan> spans);

}  // namespace orvl
