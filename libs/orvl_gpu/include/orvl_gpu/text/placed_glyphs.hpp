#pragma once
// What the glyph pass found for the glyphs of one cached layout: each glyph's images in the glyph atlas
// (one per quarter-pixel position: its quad around the pen and its texture coordinates) and its pen
// position relative to the text's whole-pixel pen base. A text drawn again at an origin with the same
// sub-pixel phase, against the same atlas generation, lands on the same images moved by whole pixels: the
// pass converts no pen position and looks no glyph up, and when the clip holds the whole text it writes
// the finished quads out in one loop. At another phase it converts the pen positions again and looks up
// only images it has not met yet, and keeps the finished quads of that phase beside the others'.

#include <array>
#include <cstdint>
#include <vector>

#include "orvl/platform/text/types.hpp"

namespace orvl {

// One quarter-pixel image of a glyph.
struct PlacedImage {
  enum class State : uint8_t { Unknown, Empty, Placed };
  State state = State::Unknown;  // Unknown: not looked up in this atlas generation yet
  int32_t left = 0, top = 0;     // image offset from the pen position; top is measured up from the baseline
  float width = 0, height = 0;   // image size, pixels
  float u0 = 0, v0 = 0;          // texture coordinates of its top-left corner
  float su = 0, sv = 0;          // texture coordinates per pixel across and down
};

// Where a glyph's pen lands for the latest phase, and which of its images that is.
struct PlacedPen {
  uint32_t phase = 0;            // the layout's phase number these belong to; 0 = none
  uint8_t x_bin = 0;             // the quarter-pixel image: index into PlacedGlyphs::images
  int32_t x = 0, y = 0;          // pen position minus the pen base, whole pixels
};

// A glyph's whole quad relative to the pen base, for draws whose clip holds the whole text.
struct ReadyQuad {
  float x = 0, y = 0, width = 0, height = 0;  // pixels
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;        // texture coordinates of the top-left and bottom-right corners
};

// A text's whole quads at one phase, relative to the pen base, gathered in a draw that culled no glyph.
struct ReadySet {
  double x_phase = 0, y_phase = 0;  // the origin's phase they belong to
  bool valid = false;               // false: being gathered, or the gathering met a culled glyph
  std::vector<ReadyQuad> quads;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // their bounding box
};

struct PlacedGlyphs {
  bool prepared = false;       // the per-layout fields below were worked out (on the first draw)
  bool shiftable = false;      // every glyph offset and baseline allows moving the quads by whole pixels
  bool baseline_only = false;  // every glyph sits on its line's baseline: the vertical phase does not matter
  uint64_t atlas_generation = 0;    // the atlas generation the images belong to; 0 = none yet
  double x_phase = 0, y_phase = 0;  // the origin's phase of the latest draw
  uint32_t phase = 0;               // numbers the phases met: a glyph's pen counts only for its own
  std::vector<float> line_margins;  // per line: how far its glyphs' ink may reach past the line box
  std::vector<PlacedPen> pens;      // one per glyph, lines after each other
  std::vector<std::array<PlacedImage, platform::text::kSubpixelBins>> images;  // the same order
  // Every inked glyph's quad, one set per phase for the last few phases met (a label repeated down a list
  // lands at as many phases as it has places); a later draw at one of them whose clip holds the set's
  // bounding box writes it out as it is, moved by the pen base. All belong to atlas_generation.
  std::vector<ReadySet> ready;
  uint32_t ready_next = 0;  // the set a new phase takes once there are as many as a layout may keep
  uint32_t ready_hit = 0;   // the set the latest draw used, looked at first
};

}  // namespace orvl
