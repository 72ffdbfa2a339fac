#include <orvl_gpu/render/glyph_pass.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvl {

bool glyph_quad(const GlyphPlacement& placed, uint32_t atlas_side, int32_t px, int32_t py, float baseline,
                const Rect& clip, Rgba tint, IconIn& out) {
  const float x0 = static_cast<float>(px + placed.left);
  const float y0 = static_cast<float>(py) + std::round(baseline) - static_cast<float>(placed.top);
  const float x1 = x0 + static_cast<float>(placed.width);
  const float y1 = y0 + static_cast<float>(placed.height);
  const float cx0 = std::max(clip.x, x0);
  const float cy0 = std::max(clip.y, y0);
  const float cx1 = std::min(clip.x + clip.w, x1);
  const float cy1 = std::min(clip.y + clip.h, y1);
  if (!(cx0 < cx1 && cy0 < cy1)) return false;
  const auto side = static_cast<float>(atlas_side);
  const float u0 = static_cast<float>(placed.x) / side;
  const float v0 = static_cast<float>(placed.y) / side;
  const float su = (static_cast<float>(placed.x + placed.width) / side - u0) / (x1 - x0);
  const float sv = (static_cast<float>(placed.y + placed.height) / side - v0) / (y1 - y0);
  out.rect = {cx0, cy0, cx1 - cx0, cy1 - cy0};
  out.uv = {u0 + (cx0 - x0) * su, v0 + (cy0 - y0) * sv, u0 + (cx1 - x0) * su, v0 + (cy1 - y0) * sv};
  out.tint = tint;
  out.params = {};
  out.bounds = kNoClip;
  return true;
}

namespace {

// How far a glyph's ink may reach past its pen box (advance by line height): bearings, italic overhang,
// stacked marks. Generous on purpose: a glyph inside it is looked up, and glyph_quad clips exactly.
float ink_margin(float font_size) { return 2.0f * font_size + 2.0f; }

// Whether a stretch [lo, hi) can reach the clip's [start, start + size); the clip test comes before the
// atlas look-up, so text scrolled out of view costs no glyph look-ups.
bool may_reach(float lo, float hi, float start, float size) { return hi > start && lo < start + size; }

// One attempt over all texts; false when the atlas was full at some glyph (the instances gathered before
// it stay in scratch.glyphs).
bool glyph_attempt(GlyphAtlas& atlas, TextEngine& text, const DrawList& list, FrameScratch& s, FrameRanges& ranges) {
  s.glyphs.clear();
  for (std::size_t l = 0; l < kLayerCount; ++l) {
    InstanceRange& range = ranges.at(InstanceKind::Glyphs, l);
    range.start = static_cast<uint32_t>(s.glyphs.size());
    range.end = range.start;
    for (const TextDraw& draw : list.layers[l].texts) {
      // A draw built by hand can carry a NaN or infinite origin (push_text drops them): pen positions
      // are integers, and converting such a value to one is undefined.
      if (!std::isfinite(draw.origin.x) || !std::isfinite(draw.origin.y)) continue;
      // An empty clip (a text scrolled out of its clipped box) shows nothing; the ink margins below would
      // otherwise let every glyph of a text lying at the clip's own edge through to the atlas look-up.
      if (!(draw.clip.w > 0.0f && draw.clip.h > 0.0f)) continue;
      const CachedLayout* layout = find_layout(text, draw.key);
      if (layout == nullptr) continue;
      for (const ptext::LayoutLine& line : layout->buffer.lines()) {
        float line_margin = 0;
        for (const ptext::LayoutGlyph& g : line.glyphs) line_margin = std::max(line_margin, ink_margin(g.font_size) + std::abs(g.y));
        const float line_top = draw.origin.y + line.line_top;
        if (!may_reach(line_top - line_margin, line_top + line.line_height + line_margin, draw.clip.y, draw.clip.h)) continue;
        for (const ptext::LayoutGlyph& g : line.glyphs) {
          const float pen_x = draw.origin.x + g.x;
          const float margin = ink_margin(g.font_size);
          if (!may_reach(pen_x - margin, pen_x + g.w + margin, draw.clip.x, draw.clip.w)) continue;
          const ptext::PhysicalGlyph p = g.physical(draw.origin.x, draw.origin.y, 1.0f);
          const GlyphLookup found = get_glyph(atlas, p.key, text.font_system, text.glyph_cache);
          if (found.kind == GlyphLookup::Kind::AtlasFull) {
            range.end = static_cast<uint32_t>(s.glyphs.size());
            for (std::size_t rest = l + 1; rest < kLayerCount; ++rest) {
              ranges.at(InstanceKind::Glyphs, rest) = {range.end, range.end};
            }
            return false;
          }
          if (found.kind == GlyphLookup::Kind::Empty) continue;
          Rgba tint = draw.color;
          if (g.color) {
            tint = {g.color->r() / 255.0f, g.color->g() / 255.0f, g.color->b() / 255.0f, g.color->a() / 255.0f};
          }
          IconIn quad;
          if (glyph_quad(found.placement, atlas.side, p.x, p.y, line.line_y, draw.clip, tint, quad))
            s.glyphs.push_back(quad);
        }
      }
    }
    range.end = static_cast<uint32_t>(s.glyphs.size());
  }
  return true;
}

}  // namespace

GlyphPassResult run_glyph_pass(GlyphAtlas& atlas, TextEngine& text, const DrawList& list, FrameScratch& s,
                               FrameRanges& ranges, const AtlasResetHook& on_reset) {
  GlyphPassResult result;
  for (int attempt = 1; attempt <= kGlyphPassAttempts; ++attempt) {
    result.attempts = attempt;
    if (glyph_attempt(atlas, text, list, s, ranges)) {
      result.complete = true;
      return result;
    }
    result.complete = false;
    // The last attempt keeps the atlas as it is: its quads point at places whose pixels are still pending.
    if (attempt == kGlyphPassAttempts) break;
    const uint32_t old_side = atlas.side;
    const uint32_t new_side = old_side < kGlyphAtlasMaxSide ? std::min(old_side * 2, kGlyphAtlasMaxSide) : old_side;
    reset_glyph_atlas(atlas, new_side);
    if (on_reset) on_reset(old_side, new_side);
    std::fprintf(stderr, "orvel: glyph atlas full, now %u px\n", new_side);
  }
  return result;
}

}  // namespace orvl
