#include <orvl_gpu/render/glyph_pass.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>

namespace orvl {

namespace {

// Texture coordinates of a glyph's quad: its top-left corner and the change per pixel across and down.
struct GlyphTexels {
  float u0 = 0, v0 = 0, su = 0, sv = 0;
};

GlyphTexels glyph_texels(const GlyphPlacement& placed, uint32_t atlas_side, float width, float height) {
  const auto side = static_cast<float>(atlas_side);
  const float u0 = static_cast<float>(placed.x) / side;
  const float v0 = static_cast<float>(placed.y) / side;
  return {u0, v0, (static_cast<float>(placed.x + placed.width) / side - u0) / width,
          (static_cast<float>(placed.y + placed.height) / side - v0) / height};
}

// The quad [x0, x1) x [y0, y1) cut to the clip; false when nothing of it lies inside.
bool cut_glyph(float x0, float y0, float x1, float y1, const GlyphTexels& t, const Rect& clip, Rgba tint,
               IconIn& out) {
  const float cx0 = std::max(clip.x, x0);
  const float cy0 = std::max(clip.y, y0);
  const float cx1 = std::min(clip.x + clip.w, x1);
  const float cy1 = std::min(clip.y + clip.h, y1);
  if (!(cx0 < cx1 && cy0 < cy1)) return false;
  out.rect = {cx0, cy0, cx1 - cx0, cy1 - cy0};
  out.uv = {t.u0 + (cx0 - x0) * t.su, t.v0 + (cy0 - y0) * t.sv, t.u0 + (cx1 - x0) * t.su, t.v0 + (cy1 - y0) * t.sv};
  out.tint = tint;
  out.params = {};
  out.bounds = kNoClip;
  return true;
}

}  // namespace

bool glyph_quad(const GlyphPlacement& placed, uint32_t atlas_side, int32_t px, int32_t py, float baseline,
                const Rect& clip, Rgba tint, IconIn& out) {
  const float x0 = static_cast<float>(px + placed.left);
  const float y0 = static_cast<float>(py) + std::round(baseline) - static_cast<float>(placed.top);
  const float x1 = x0 + static_cast<float>(placed.width);
  const float y1 = y0 + static_cast<float>(placed.height);
  return cut_glyph(x0, y0, x1, y1, glyph_texels(placed, atlas_side, x1 - x0, y1 - y0), clip, tint, out);
}

namespace {

// How far a glyph's ink may reach past its pen box (advance by line height): bearings, italic overhang,
// stacked marks. Generous on purpose: a glyph inside it is looked up, and the quad is clipped exactly.
float ink_margin(float font_size) { return 2.0f * font_size + 2.0f; }

// Whether a stretch [lo, hi) can reach the clip's [start, start + size); the clip test comes before the
// atlas look-up, so text scrolled out of view costs no glyph look-ups.
bool may_reach(float lo, float hi, float start, float size) { return hi > start && lo < start + size; }

// Moving a text's origin by whole pixels moves its glyphs' pen positions by as many, with the same glyph
// images, where the arithmetic of LayoutGlyph::physical is exact: a float that is 0 or at least 2^-9 in
// size is a multiple of 2^-32, and two such values below 2^20 add in double without rounding. (Vertical
// pens round ties to even, so the vertical move must be an even number of pixels; see pen_base.) Outside
// these bounds every glyph is converted and looked up as it comes, as before any caching.
bool shiftable(float v) {
  const float a = std::abs(v);
  return v == 0.0f || (a >= 0x1p-9f && a < 0x1p20f);
}

// An origin split into the whole pixels that placed glyphs are moved by and the phase left over; placed
// glyphs are reused only for the same phase.
struct PenBase {
  int32_t x = 0, y = 0;
  double x_phase = 0, y_phase = 0;
};

PenBase pen_base(Point origin, bool baseline_only) {
  PenBase base;
  const double ox = origin.x, oy = origin.y;
  const double whole_x = std::floor(ox);  // any whole number works: the quarter-pixel bins move by 4 per pixel
  base.x = static_cast<int32_t>(whole_x);
  base.x_phase = ox - whole_x;
  if (baseline_only) {
    base.y = static_cast<int32_t>(std::nearbyint(oy));  // every pen is round(origin.y) itself
  } else {
    const double even_y = 2.0 * std::floor(oy / 2.0);
    base.y = static_cast<int32_t>(even_y);
    base.y_phase = oy - even_y;
  }
  return base;
}

// What depends on the layout alone, worked out on its first draw (a cached layout never changes).
void prepare_placed(PlacedGlyphs& placed, const ptext::Buffer& buffer) {
  placed.prepared = true;
  placed.shiftable = true;
  placed.baseline_only = true;
  std::size_t count = 0;
  for (const ptext::LayoutLine& line : buffer.lines()) {
    float margin = 0;
    for (const ptext::LayoutGlyph& g : line.glyphs) {
      margin = std::max(margin, ink_margin(g.font_size) + std::abs(g.y));
      placed.shiftable = placed.shiftable && shiftable(g.x) && shiftable(g.y);
      placed.baseline_only = placed.baseline_only && g.y == 0.0f;
    }
    placed.shiftable = placed.shiftable && std::abs(line.line_y) < 0x1p20f;
    placed.line_margins.push_back(margin);
    count += line.glyphs.size();
  }
  placed.pens.assign(count, PlacedPen{});
  placed.images.assign(count, {});
}

// Forgets the images when the atlas generation changed; gives a new phase a new number, so that every
// glyph converts its pen position again before it is drawn.
void match_placed(PlacedGlyphs& placed, uint64_t generation, const PenBase& base) {
  if (placed.atlas_generation != generation) {
    std::fill(placed.images.begin(), placed.images.end(), std::array<PlacedImage, ptext::kSubpixelBins>{});
    for (ReadySet& set : placed.ready) set.valid = false;  // their texture coordinates point at old places
    placed.atlas_generation = generation;
  } else if (placed.phase != 0 && placed.x_phase == base.x_phase && placed.y_phase == base.y_phase) {
    return;
  }
  placed.x_phase = base.x_phase;
  placed.y_phase = base.y_phase;
  if (++placed.phase == 0) {  // after 2^32 phases a stale number would come back
    std::fill(placed.pens.begin(), placed.pens.end(), PlacedPen{});
    placed.phase = 1;
  }
}

// Records a glyph's image: its offset from the pen, its size and its texture coordinates.
void place_image(const GlyphLookup& found, uint32_t atlas_side, PlacedImage& image) {
  if (found.kind != GlyphLookup::Kind::Placed) {
    image.state = PlacedImage::State::Empty;
    return;
  }
  const GlyphPlacement& placed = found.placement;
  image.state = PlacedImage::State::Placed;
  image.left = placed.left;
  image.top = placed.top;
  image.width = static_cast<float>(placed.width);
  image.height = static_cast<float>(placed.height);
  const GlyphTexels t = glyph_texels(placed, atlas_side, image.width, image.height);
  image.u0 = t.u0;
  image.v0 = t.v0;
  image.su = t.su;
  image.sv = t.sv;
}

Rgba glyph_tint(const ptext::LayoutGlyph& g, Rgba text_color) {
  if (!g.color) return text_color;
  return {g.color->r() / 255.0f, g.color->g() / 255.0f, g.color->b() / 255.0f, g.color->a() / 255.0f};
}

// Closes the glyph ranges of an attempt that met a full atlas in layer `layer`.
bool atlas_full(const FrameScratch& s, FrameRanges& ranges, std::size_t layer) {
  const auto end = static_cast<uint32_t>(s.glyphs.size());
  ranges.at(InstanceKind::Glyphs, layer).end = end;
  for (std::size_t rest = layer + 1; rest < kLayerCount; ++rest) ranges.at(InstanceKind::Glyphs, rest) = {end, end};
  return false;
}

// Whether glyph i's horizontal cull can never drop it while its whole quad lies inside the clip: its
// quad [left, left + width) around the pen lies inside the pen box widened by the ink margin, with room
// for the float rounding of the cull (the pen lies within [-0.19, 0.94] of its whole pixel, and each of
// the cull's sums rounds by at most 1/8 below 2^21).
bool culled_only_when_clipped(const ptext::LayoutGlyph& g, const PlacedImage& image) {
  const double margin = ink_margin(g.font_size);
  return double{g.w} + margin >= image.left + 1.0 && image.left + double{image.width} + margin >= 2.0;
}

// a <= b, where an equal pair is the same float: equal values differ only as zeros of two signs (the
// quads' edges are never -0, being sums of whole numbers).
bool at_or_before(float a, float b) { return a < b || (a == b && !std::signbit(a) && !std::signbit(b)); }

// How many phases a layout keeps ready quads for: enough for a short label repeated down a long list at
// as many phases, within about 32 KB of quads for a longer text (at least one phase however long).
constexpr std::size_t kReadyQuadBudget = 1024;
constexpr std::size_t kMaxReadySets = 64;

std::size_t ready_capacity(const PlacedGlyphs& placed) {
  return std::clamp<std::size_t>(kReadyQuadBudget / std::max<std::size_t>(placed.pens.size(), 1), 1, kMaxReadySets);
}

// The layout's set for the draw's phase, gathered or not; null when it has none.
ReadySet* find_ready(PlacedGlyphs& placed, const PenBase& base) {
  const auto same = [&](const ReadySet& set) { return set.x_phase == base.x_phase && set.y_phase == base.y_phase; };
  if (placed.ready_hit < placed.ready.size() && same(placed.ready[placed.ready_hit]))
    return &placed.ready[placed.ready_hit];
  for (std::size_t i = 0; i < placed.ready.size(); ++i) {
    if (same(placed.ready[i])) {
      placed.ready_hit = static_cast<uint32_t>(i);
      return &placed.ready[i];
    }
  }
  return nullptr;
}

// A set for a phase that has none: a new one while the layout may keep more, else the one taken longest
// ago (a text met at more phases than that gathers again and again, as with a single set).
ReadySet& take_ready_set(PlacedGlyphs& placed, const PenBase& base) {
  ReadySet* set = nullptr;
  if (placed.ready.size() < ready_capacity(placed)) {
    set = &placed.ready.emplace_back();
  } else {
    set = &placed.ready[placed.ready_next % placed.ready.size()];
    placed.ready_next = static_cast<uint32_t>((placed.ready_next + 1) % placed.ready.size());
  }
  set->x_phase = base.x_phase;
  set->y_phase = base.y_phase;
  set->valid = false;
  return *set;
}

// Writes a text's ready quads of the draw's phase when the clip holds their bounding box (so no quad is
// cut) and every line passes the vertical cull; false when the text takes the glyph loop.
bool emit_ready(const PlacedGlyphs& placed, const ReadySet& set, std::span<const ptext::LayoutLine> lines,
                const TextDraw& draw, const PenBase& base, FrameScratch& s) {
  const float bx = static_cast<float>(base.x), by = static_cast<float>(base.y);
  const Rect& clip = draw.clip;
  // cut_glyph's max and min then return the quad's own edges (whole pixels below 2^24, so the sums are exact)
  if (!(at_or_before(clip.x, bx + set.x0) && at_or_before(clip.y, by + set.y0) &&
        at_or_before(bx + set.x1, clip.x + clip.w) && at_or_before(by + set.y1, clip.y + clip.h)))
    return false;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const float line_top = draw.origin.y + lines[li].line_top;
    const float margin = placed.line_margins[li];
    if (!may_reach(line_top - margin, line_top + lines[li].line_height + margin, clip.y, clip.h)) return false;
  }
  // cut_glyph of an uncut quad: the corner offsets are 0 and the full size, so its texture coordinates
  // are the ones gathered
  for (const ReadyQuad& q : set.quads) {
    s.glyphs.push_back(IconIn{{bx + q.x, by + q.y, q.width, q.height}, {q.u0, q.v0, q.u1, q.v1}, draw.color, {}, kNoClip});
  }
  return true;
}

// Gathers the ready quads in a draw that goes through the glyph loop (see PlacedGlyphs::ready), into a
// set's own array so that a text gathered again and again (drawn at changing phases) allocates nothing.
struct ReadyGathering {
  ReadySet* set = nullptr;  // the set gathered into; null: this draw does not gather

  void start(ReadySet& s) {
    set = &s;
    s.valid = false;
    s.quads.clear();
  }
  void stop() { set = nullptr; }
  void add(const PlacedPen& pen, const PlacedImage& image, int32_t baseline) {
    const float x = static_cast<float>(pen.x + image.left), y = static_cast<float>(pen.y + baseline - image.top);
    const float x1 = x + image.width, y1 = y + image.height;
    ReadySet& r = *set;
    if (r.quads.empty()) {
      r.x0 = x, r.y0 = y, r.x1 = x1, r.y1 = y1;
    } else {
      r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
      r.x1 = std::max(r.x1, x1), r.y1 = std::max(r.y1, y1);
    }
    r.quads.push_back({x, y, image.width, image.height, image.u0, image.v0, image.u0 + image.width * image.su,
                       image.v0 + image.height * image.sv});
  }
  void finish() {
    if (set != nullptr) set->valid = true;
  }
};

// The glyphs of one text into scratch.glyphs; false when the atlas was full.
bool text_glyphs(GlyphAtlas& atlas, TextEngine& text, const TextDraw& draw, CachedLayout& layout, FrameScratch& s) {
  PlacedGlyphs& placed = layout.placed;
  if (!placed.prepared) prepare_placed(placed, layout.buffer);
  const std::span<const ptext::LayoutLine> lines = layout.buffer.lines();
  const bool reuse = placed.shiftable && shiftable(draw.origin.x) && shiftable(draw.origin.y);
  PenBase base;
  ReadyGathering gathering;
  if (reuse) {
    base = pen_base(draw.origin, placed.baseline_only);
    match_placed(placed, atlas.generation.id(), base);
    ReadySet* set = find_ready(placed, base);
    if (set != nullptr && set->valid) {
      if (emit_ready(placed, *set, lines, draw, base, s)) return true;
    } else {
      gathering.start(set != nullptr ? *set : take_ready_set(placed, base));
    }
  }
  std::size_t first = 0;  // the line's first glyph in the placed arrays
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const ptext::LayoutLine& line = lines[li];
    const std::size_t line_first = first;
    first += line.glyphs.size();
    const float line_margin = placed.line_margins[li];
    const float line_top = draw.origin.y + line.line_top;
    if (!may_reach(line_top - line_margin, line_top + line.line_height + line_margin, draw.clip.y, draw.clip.h)) {
      gathering.stop();
      continue;
    }
    // glyph_quad's y0 is pen y + round(baseline) - top; as whole numbers below 2^24 the sum is exact
    const int32_t baseline = reuse ? static_cast<int32_t>(std::round(line.line_y)) : 0;
    for (std::size_t gi = 0; gi < line.glyphs.size(); ++gi) {
      const ptext::LayoutGlyph& g = line.glyphs[gi];
      const float pen_x = draw.origin.x + g.x;
      const float margin = ink_margin(g.font_size);
      if (!may_reach(pen_x - margin, pen_x + g.w + margin, draw.clip.x, draw.clip.w)) {
        gathering.stop();
        continue;
      }
      IconIn quad;
      if (!reuse) {
        const ptext::PhysicalGlyph p = g.physical(draw.origin.x, draw.origin.y, 1.0f);
        const GlyphLookup found = get_glyph(atlas, p.key, text.font_system, text.glyph_cache);
        if (found.kind == GlyphLookup::Kind::AtlasFull) return false;
        if (found.kind == GlyphLookup::Kind::Placed &&
            glyph_quad(found.placement, atlas.side, p.x, p.y, line.line_y, draw.clip, glyph_tint(g, draw.color), quad))
          s.glyphs.push_back(quad);
        continue;
      }
      PlacedPen& pen = placed.pens[line_first + gi];
      std::array<PlacedImage, ptext::kSubpixelBins>& images = placed.images[line_first + gi];
      std::optional<ptext::PhysicalGlyph> p;
      if (pen.phase != placed.phase) {
        p = g.physical(draw.origin.x, draw.origin.y, 1.0f);
        pen = {placed.phase, p->key.x_bin, p->x - base.x, p->y - base.y};
      }
      PlacedImage& image = images[pen.x_bin];
      if (image.state == PlacedImage::State::Unknown) {
        if (!p) p = g.physical(draw.origin.x, draw.origin.y, 1.0f);
        const GlyphLookup found = get_glyph(atlas, p->key, text.font_system, text.glyph_cache);
        if (found.kind == GlyphLookup::Kind::AtlasFull) return false;
        place_image(found, atlas.side, image);
      }
      if (image.state != PlacedImage::State::Placed) continue;
      if (gathering.set != nullptr) {
        if (g.color || !culled_only_when_clipped(g, image)) {
          gathering.stop();
        } else {
          gathering.add(pen, image, baseline);
        }
      }
      // The numbers glyph_quad gives at this pen position: whole pixels below 2^24 convert exactly.
      const float x0 = static_cast<float>(base.x + pen.x + image.left);
      const float y0 = static_cast<float>(base.y + pen.y + baseline - image.top);
      if (cut_glyph(x0, y0, x0 + image.width, y0 + image.height, {image.u0, image.v0, image.su, image.sv}, draw.clip,
                    glyph_tint(g, draw.color), quad))
        s.glyphs.push_back(quad);
    }
  }
  gathering.finish();
  return true;
}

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
      CachedLayout* layout = find_layout(text, draw.key);
      if (layout == nullptr) continue;
      if (!text_glyphs(atlas, text, draw, *layout, s)) return atlas_full(s, ranges, l);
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
