#pragma once
// The glyph pass: every laid-out text of the frame becomes glyph quads out of the glyph atlas, which
// grows or is cleared when it overflows.

#include <functional>

#include <orvl_gpu/render/frame_plan.hpp>
#include <orvl_gpu/glyphs/glyph_atlas.hpp>
#include <orvl_gpu/text/text_engine.hpp>

namespace orvl {

// Attempts of the glyph pass per frame; each overflow before the last grows or clears the atlas.
inline constexpr int kGlyphPassAttempts = 3;

// Called when the pass changes the atlas's side or clears it, after the CPU record was reset: the renderer
// makes a new texture when `new_side` differs from `old_side`.
using AtlasResetHook = std::function<void(uint32_t old_side, uint32_t new_side)>;

struct GlyphPassResult {
  int attempts = 1;       // attempts made, 1..3
  bool complete = true;   // false when the last attempt met a full atlas and stopped at that glyph
};

// Lays every TextDraw of the layers out as glyph quads into scratch.glyphs (clipped on the CPU),
// recording the glyph ranges. On overflow before the last attempt the atlas doubles (up to 4096) or is
// cleared, one line goes to standard error and the pass starts again. The last attempt never resets the
// atlas, so the glyphs it gathered still point at valid places and their uploads stay pending.
GlyphPassResult run_glyph_pass(GlyphAtlas& atlas, TextEngine& text, const DrawList& list, FrameScratch& scratch,
                               FrameRanges& ranges, const AtlasResetHook& on_reset);

// The glyph quad of one placed glyph with its pen position (px, py) and line baseline, cut to `clip`;
// false when nothing of it lies inside.
bool glyph_quad(const GlyphPlacement& placed, uint32_t atlas_side, int32_t px, int32_t py, float baseline,
                const Rect& clip, Rgba tint, IconIn& out);

}  // namespace orvl
