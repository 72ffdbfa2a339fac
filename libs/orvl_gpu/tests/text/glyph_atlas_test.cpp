// Shelf packing, glyph lookup and a line of text drawn through the atlas.

#include "orvl_gpu/glyphs/glyph_atlas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "orvl_gpu/text/text_engine.hpp"

namespace orvl {
namespace {

TEST(ShelfPacking, OpensShelvesAndFillsThem) {
  GlyphAtlas atlas = new_glyph_atlas();
  EXPECT_EQ(shelf_allocate(atlas, 10, 12), (AtlasPosition{0, 0}));
  EXPECT_EQ(atlas.shelves, (std::vector<AtlasShelf>{{0, 13, 11}}));
  EXPECT_EQ(shelf_allocate(atlas, 10, 12), (AtlasPosition{11, 0}));
  // 21 px of glyph-plus-padding would fit a shelf of 21 to 33 rows; the 13-row shelf is too low
  EXPECT_EQ(shelf_allocate(atlas, 10, 20), (AtlasPosition{0, 13}));
  EXPECT_EQ(atlas.next_row, 34u);
  // a 4 x 8 glyph takes a shelf of 9 to 15 rows: the 13-row one, not the 21-row one
  EXPECT_EQ(shelf_allocate(atlas, 4, 8), (AtlasPosition{22, 0}));
  // 5 x 5 needs 6 to 11 rows: no shelf that low, a new one
  EXPECT_EQ(shelf_allocate(atlas, 5, 5), (AtlasPosition{0, 34}));
}

TEST(ShelfPacking, TallestAcceptedShelfCountsFromTheGlyphHeight) {
  // a glyph h rows high takes shelves of h + 1 to h + (h + 1) / 2 + 3 rows
  struct Case {
    uint32_t glyph_height, shelf_height;
    bool fits;
  } cases[] = {{20, 21, true}, {20, 33, true}, {20, 34, false}, {8, 15, true}, {8, 16, false}, {20, 20, false}};
  for (const Case& c : cases) {
    GlyphAtlas atlas = new_glyph_atlas();
    atlas.shelves = {{0, c.shelf_height, 0}};
    atlas.next_row = c.shelf_height;
    const auto pos = shelf_allocate(atlas, 10, c.glyph_height);
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(pos->y == 0, c.fits) << c.glyph_height << " on " << c.shelf_height;
  }
}

TEST(ShelfPacking, PrefersTheLowestFittingShelfAndTheEarliestAmongEquals) {
  GlyphAtlas atlas = new_glyph_atlas();
  atlas.shelves = {{0, 20, 0}, {20, 14, 0}, {34, 14, 0}, {48, 13, 0}};
  atlas.next_row = 61;
  EXPECT_EQ(shelf_allocate(atlas, 8, 12), (AtlasPosition{0, 48}));  // 13 rows: the lowest that fits
  atlas.shelves[3].next_x = 510;                                     // now full
  EXPECT_EQ(shelf_allocate(atlas, 8, 12), (AtlasPosition{0, 20}));  // of the two 14s, the first
}

TEST(ShelfPacking, RunsOutOfRoom) {
  GlyphAtlas atlas = new_glyph_atlas();
  EXPECT_FALSE(shelf_allocate(atlas, 600, 10).has_value());  // 601 > 512 whatever the shelves hold
  EXPECT_FALSE(shelf_allocate(atlas, 10, 512).has_value());  // the padding row does not fit either
  EXPECT_TRUE(shelf_allocate(atlas, 511, 511).has_value());  // exactly the side with padding
  EXPECT_FALSE(shelf_allocate(atlas, 1, 1).has_value());     // the one shelf is full across
  GlyphAtlas rows = new_glyph_atlas(64);
  int placed = 0;
  while (shelf_allocate(rows, 63, 9)) ++placed;
  EXPECT_EQ(placed, 6);  // six shelves of 10 rows, the seventh would end at 70
  EXPECT_EQ(rows.next_row, 60u);
}

TEST(Coverage, SubpixelAndColourImagesBecomeOneBytePerPixel) {
  ptext::GlyphImage sub{ptext::GlyphContent::SubpixelMask, 0, 0, 2, 1, {30, 60, 91, 255, 255, 255, 255, 0}};
  EXPECT_EQ(subpixel_glyph_coverage(sub), (std::vector<uint8_t>{60, 255}));
  ptext::GlyphImage col{ptext::GlyphContent::Color, 0, 0, 2, 1, {255, 0, 0, 128, 0, 0, 0, 0}};
  EXPECT_EQ(color_glyph_coverage(col), (std::vector<uint8_t>{128, 0}));
  ptext::GlyphImage short_data{ptext::GlyphContent::Color, 0, 0, 2, 2, {1, 2, 3, 4}};
  EXPECT_EQ(color_glyph_coverage(short_data), (std::vector<uint8_t>{4, 0, 0, 0}));  // no read past the data
}

class AtlasWithEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_ = new TextEngine(new_text_engine(TextEngineOptions{.system_fonts = false})); }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static std::vector<ptext::PhysicalGlyph> glyphs_of(std::string_view text, float size,
                                                     FontFamily family = FontFamily::Inter) {
    const LayoutKey k = layout_text(*engine_, text, size, 400, family, false, false, 0.0f);
    std::vector<ptext::PhysicalGlyph> out;
    for (const auto& line : find_layout(*engine_, k)->buffer.lines())
      for (const auto& g : line.glyphs) out.push_back(g.physical(0.0f, 0.0f, 1.0f));
    return out;
  }
  static TextEngine* engine_;
};

TextEngine* AtlasWithEngine::engine_ = nullptr;

TEST_F(AtlasWithEngine, GlyphsArePlacedOnceAndSpacesAreEmpty) {
  GlyphAtlas atlas = new_glyph_atlas();
  const auto gs = glyphs_of("a a", 16.0f);
  ASSERT_EQ(gs.size(), 3u);
  const GlyphLookup a = get_glyph(atlas, gs[0].key, engine_->font_system, engine_->glyph_cache);
  ASSERT_EQ(a.kind, GlyphLookup::Kind::Placed);
  ASSERT_EQ(atlas.pending_uploads.size(), 1u);
  const GlyphUpload& up = atlas.pending_uploads[0];
  EXPECT_EQ(up.pixels.size(), std::size_t{up.width} * up.height);
  EXPECT_EQ((GlyphPlacement{up.x, up.y, up.width, up.height, up.left, up.top}), a.placement);
  EXPECT_EQ(get_glyph(atlas, gs[1].key, engine_->font_system, engine_->glyph_cache).kind, GlyphLookup::Kind::Empty);
  EXPECT_EQ(atlas.glyph_map.size(), 2u);  // the space is remembered as empty
  const GlyphLookup again = get_glyph(atlas, gs[0].key, engine_->font_system, engine_->glyph_cache);
  EXPECT_EQ(again, a);
  EXPECT_EQ(atlas.pending_uploads.size(), 1u);  // no second upload
  reset_glyph_atlas(atlas, 1024);
  EXPECT_TRUE(atlas.glyph_map.empty() && atlas.pending_uploads.empty() && atlas.shelves.empty());
  EXPECT_EQ(atlas.side, 1024u);
}

TEST_F(AtlasWithEngine, AFullAtlasStoresNothing) {
  GlyphAtlas atlas = new_glyph_atlas(32);
  // an "x" of 22 rows opens a 23-row shelf; an "H" of 29 rows is too tall for it and finds no row left
  const auto gs = glyphs_of("xH", 40.0f);
  EXPECT_EQ(get_glyph(atlas, gs[0].key, engine_->font_system, engine_->glyph_cache).kind, GlyphLookup::Kind::Placed);
  EXPECT_EQ(get_glyph(atlas, gs[1].key, engine_->font_system, engine_->glyph_cache).kind,
            GlyphLookup::Kind::AtlasFull);
  EXPECT_EQ(atlas.glyph_map.count(gs[1].key), 0u);  // asked again after the atlas grows
  reset_glyph_atlas(atlas, 64);
  EXPECT_EQ(get_glyph(atlas, gs[1].key, engine_->font_system, engine_->glyph_cache).kind, GlyphLookup::Kind::Placed);
}

TEST_F(AtlasWithEngine, AGlyphLargerThanTheLargestAtlasIsEmpty) {
  // Noto Sans's three-em dash at the largest text size is 6000 pixels wide
  const auto gs = glyphs_of("\u2E3B", kMaxFontSizePx, FontFamily::NotoSans);
  ASSERT_EQ(gs.size(), 1u);
  const ptext::CacheKey key = gs[0].key;
  const auto& image = engine_->glyph_cache.get_image(engine_->font_system, key);
  ASSERT_TRUE(image.has_value());
  ASSERT_GT(image->width + 1, kGlyphAtlasMaxSide);
  GlyphAtlas atlas = new_glyph_atlas(kGlyphAtlasMaxSide);
  EXPECT_EQ(get_glyph(atlas, key, engine_->font_system, engine_->glyph_cache).kind, GlyphLookup::Kind::Empty);
  EXPECT_EQ(atlas.glyph_map.at(key).kind, GlyphLookup::Kind::Empty);  // not retried every frame
  EXPECT_TRUE(atlas.pending_uploads.empty());
}

// Draws a laid-out text the way the renderer does (glyph boxes from the atlas placements, the
// baseline rounded) into a coverage canvas.
struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
};

Canvas draw_text(TextEngine& engine, GlyphAtlas& atlas, const LayoutKey& key, float ox, float oy, int w, int h) {
  Canvas c{w, h, std::vector<uint8_t>(std::size_t(w) * h, 0)};
  std::vector<uint8_t> tex(std::size_t{atlas.side} * atlas.side, 0);
  for (const auto& line : find_layout(engine, key)->buffer.lines())
    for (const auto& g : line.glyphs) {
      const auto p = g.physical(ox, oy, 1.0f);
      const GlyphLookup l = get_glyph(atlas, p.key, engine.font_system, engine.glyph_cache);
      for (const auto& up : atlas.pending_uploads)
        for (uint32_t y = 0; y < up.height; ++y)
          std::copy_n(up.pixels.data() + std::size_t{y} * up.width, up.width,
                      tex.data() + std::size_t{up.y + y} * atlas.side + up.x);
      atlas.pending_uploads.clear();
      if (l.kind != GlyphLookup::Kind::Placed) continue;
      const int x0 = p.x + l.placement.left;
      const int y0 = p.y + static_cast<int>(std::lround(line.line_y)) - l.placement.top;
      for (uint32_t y = 0; y < l.placement.height; ++y)
        for (uint32_t x = 0; x < l.placement.width; ++x) {
          const int cx = x0 + static_cast<int>(x), cy = y0 + static_cast<int>(y);
          if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
          uint8_t& d = c.px[std::size_t(cy) * w + cx];
          d = std::max(d, tex[std::size_t{l.placement.y + y} * atlas.side + l.placement.x + x]);
        }
    }
  return c;
}

TEST_F(AtlasWithEngine, ARenderedLine) {
  GlyphAtlas atlas = new_glyph_atlas();
  const LayoutKey k = layout_text(*engine_, "Quick brown fox, jumpy 0123", 20.0f, 400, FontFamily::Inter, false, false, 0.0f);
  const float width = layout_width(*engine_, k);
  const float line_y = find_layout(*engine_, k)->buffer.lines()[0].line_y;
  const Canvas c = draw_text(*engine_, atlas, k, 8.0f, 4.0f, 320, 36);
  {  // written once for a look: build-folder/text_line.pgm
    std::ofstream out(std::string(ORVL_BINARY_DIR) + "/text_line.pgm", std::ios::binary);
    out << "P5 " << c.w << " " << c.h << " 255\n";
    out.write(reinterpret_cast<const char*>(c.px.data()), static_cast<std::streamsize>(c.px.size()));
  }
  int min_x = c.w, max_x = -1, min_y = c.h, max_y = -1;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.px[std::size_t(y) * c.w + x] > 64) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
  // ink spans the measured width from the origin, within a pixel or two of side bearing
  EXPECT_NEAR(min_x, 8 + 1, 2);
  EXPECT_NEAR(max_x, 8 + width, 3);
  // capitals rise about 0.73 em above the baseline, descenders ("Q", "j", "p", "y", ",") hang below it
  const int baseline = 4 + static_cast<int>(std::lround(line_y));
  EXPECT_NEAR(baseline - min_y, 0.73 * 20, 2.5);
  EXPECT_GT(max_y, baseline + 2);
  EXPECT_LT(max_y, 4 + 25);  // inside the 25-pixel line
  // the row just above the baseline is inked across the text, the row of the x-height middle too
  int inked = 0;
  for (int x = 0; x < c.w; ++x) inked += c.px[std::size_t(baseline - 1) * c.w + x] > 64;
  EXPECT_GT(inked, 40);
}

}  // namespace
}  // namespace orvl
