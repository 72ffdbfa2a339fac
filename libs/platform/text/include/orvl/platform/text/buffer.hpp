#pragma once
// A text laid out for drawing: text with per-range attributes, shaped with HarfBuzz, cut into
// paragraphs at hard line breaks and into lines by the wrap mode, and read back line by line and glyph
// by glyph.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvl/platform/text/font_system.hpp"
#include "orvl/platform/text/types.hpp"

namespace orvl::platform::text {

// Where a glyph lands in whole pixels, and which image to draw there.
struct PhysicalGlyph {
  CacheKey key;
  int32_t x = 0;  // pen position; the line's baseline is added by the caller
  int32_t y = 0;
};

struct LayoutGlyph {
  uint32_t start = 0, end = 0;  // the bytes of the text this glyph draws (its cluster)
  float x = 0;                  // pen position from the line's left edge, pixels
  float y = 0;                  // offset from the baseline, pixels, down positive
  float w = 0;                  // advance, pixels
  float font_size = 0;
  FontId font = 0;
  uint32_t glyph_id = 0;
  bool fake_italic = false;     // an upright face slanted to stand in for a missing italic
  bool whitespace = false;      // a space: hangs past the right edge when a line is wrapped there
  std::optional<Color> color;   // the span's own colour, when it set one

  // The glyph drawn with the text block's top-left corner at (ox, oy), everything scaled by `scale`.
  PhysicalGlyph physical(float ox, float oy, float scale) const;
};

struct LayoutLine {
  std::size_t paragraph = 0;  // index of the hard-broken paragraph this line belongs to
  float line_top = 0;         // y of the line's top edge in the block
  float line_y = 0;           // y of its baseline in the block
  float line_height = 0;
  float width = 0;            // ink advance of the line; spaces the line was wrapped at do not count
  std::vector<LayoutGlyph> glyphs;  // left to right
};

// One piece of a rich text and its attributes.
struct RichPiece {
  std::string_view text;
  Attrs attrs;
};

class Buffer {
 public:
  explicit Buffer(Metrics metrics);
  ~Buffer();
  Buffer(const Buffer&);
  Buffer(Buffer&&) noexcept;
  Buffer& operator=(const Buffer&);
  Buffer& operator=(Buffer&&) noexcept;

  const Metrics& metrics() const { return metrics_; }
  void set_metrics(Metrics metrics);
  // Width: lines are wrapped at it (none = unbounded). Height: lines whose top lies at or below it are
  // not laid out (none = unbounded).
  void set_size(std::optional<float> width, std::optional<float> height);
  void set_wrap(Wrap wrap);
  Wrap wrap() const { return wrap_; }

  void set_text(std::string_view text, const Attrs& attrs);
  void set_rich_text(std::span<const RichPiece> pieces, const Attrs& defaults);

  // Shapes what changed since the last call and lays the lines out again; a change of size, wrap mode
  // or metrics alone re-wraps without shaping again.
  void shape(FontSystem& fonts);

  std::string_view text() const { return text_; }
  std::span<const LayoutLine> lines() const { return lines_; }
  float max_line_width() const;
  float height() const;  // bottom of the last laid-out line

  struct Shaped;  // per-paragraph shaping results, kept for re-wrapping

 private:
  struct AttrRange {
    uint32_t start, end;
    Attrs attrs;
  };

  Metrics metrics_;
  std::optional<float> width_, height_;
  Wrap wrap_ = Wrap::Word;
  std::string text_;
  std::vector<AttrRange> ranges_;  // cover text_ in order, no gaps
  Attrs defaults_;
  bool shape_dirty_ = true;
  bool layout_dirty_ = true;
  std::vector<Shaped> shaped_;
  std::vector<LayoutLine> lines_;
  friend struct BufferAccess;
};

}  // namespace orvl::platform::text
