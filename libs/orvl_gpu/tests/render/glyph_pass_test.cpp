#include <orvl_gpu/render/glyph_pass.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace orvl {
namespace {

TEST(GlyphQuad, CutToTheClipWithProportionalTextureCoordinates) {
  const GlyphPlacement placed{10, 20, 8, 10, 1, 9};
  IconIn q;
  // Pen (100, 50), baseline 12.4 rounds to 12: the box is x 101..109, y 53..63.
  ASSERT_TRUE(glyph_quad(placed, 512, 100, 50, 12.4f, {105, 0, 100, 58}, {1, 0, 0, 1}, q));
  EXPECT_FLOAT_EQ(q.rect.x, 105);
  EXPECT_FLOAT_EQ(q.rect.y, 53);
  EXPECT_FLOAT_EQ(q.rect.w, 4);
  EXPECT_FLOAT_EQ(q.rect.h, 5);  // cut at y 58
  EXPECT_FLOAT_EQ(q.uv.u0, 14.0f / 512);
  EXPECT_FLOAT_EQ(q.uv.v0, 20.0f / 512);
  EXPECT_FLOAT_EQ(q.uv.u1, 18.0f / 512);
  EXPECT_FLOAT_EQ(q.uv.v1, 25.0f / 512);
  EXPECT_EQ(q.tint.r, 1);
  EXPECT_EQ(q.params.x, 0);
  EXPECT_EQ(q.bounds.x0, -1e9f);
  EXPECT_EQ(q.bounds.y1, 1e9f);

  ASSERT_TRUE(glyph_quad(placed, 512, 100, 50, 12.4f, {0, 0, 1000, 1000}, {}, q));
  EXPECT_FLOAT_EQ(q.rect.x, 101);
  EXPECT_FLOAT_EQ(q.uv.u0, 10.0f / 512);
  EXPECT_FLOAT_EQ(q.uv.v1, 30.0f / 512);

  EXPECT_FALSE(glyph_quad(placed, 512, 100, 50, 12.4f, {109, 0, 10, 100}, {}, q));  // touches only the edge
  EXPECT_FALSE(glyph_quad(placed, 512, 100, 50, 12.4f, {0, 0, 0, 0}, {}, q));
}

class GlyphPassTest : public ::testing::Test {
 protected:
  void SetUp() override { text_ = new_text_engine({.system_fonts = false}); }

  void add_text(DrawList& list, std::size_t layer, const std::string& s, float size, FontFamily family,
                Rect clip = {0, 0, 1e6f, 1e6f}) {
    list.layer = layer;
    LayoutKey key = layout_text(text_, s, size, 400, family, false, false, 0);
    push_text(list, {std::move(key), {1, 1, 1, 1}, clip, {10, 10}});
  }

  GlyphPassResult run(GlyphAtlas& atlas, const DrawList& list, std::vector<std::pair<uint32_t, uint32_t>>* resets = nullptr) {
    return run_glyph_pass(atlas, text_, list, scratch_, ranges_, [resets](uint32_t from, uint32_t to) {
      if (resets) resets->push_back({from, to});
    });
  }

  TextEngine text_;
  FrameScratch scratch_;
  FrameRanges ranges_;
};

const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST_F(GlyphPassTest, GlyphsLandInTheirLayersRange) {
  DrawList list = new_draw_list();
  add_text(list, 1, "Hello", 14, FontFamily::Inter);
  add_text(list, 2, "a b", 14, FontFamily::Inter);
  list.layer = 2;
  push_text(list, {LayoutKey{"never laid out", {}, 56, 0, 400, FontFamily::Inter, 0}, {1, 1, 1, 1}, {0, 0, 100, 100}, {0, 0}});
  GlyphAtlas atlas = new_glyph_atlas();
  const GlyphPassResult result = run(atlas, list);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.attempts, 1);
  EXPECT_EQ(ranges_.at(InstanceKind::Glyphs, 0), (InstanceRange{0, 0}));
  EXPECT_EQ(ranges_.at(InstanceKind::Glyphs, 1), (InstanceRange{0, 5}));
  EXPECT_EQ(ranges_.at(InstanceKind::Glyphs, 2), (InstanceRange{5, 7}));  // the space has no image
  EXPECT_EQ(scratch_.glyphs.size(), 7u);
  EXPECT_FALSE(atlas.pending_uploads.empty());
  for (const IconIn& g : scratch_.glyphs) {
    EXPECT_GT(g.rect.w, 0);
    EXPECT_GE(g.rect.x, 10);  // right of the origin
    EXPECT_LE(g.uv.u1, 1);
  }
}

TEST_F(GlyphPassTest, ClipDropsAndCutsGlyphs) {
  DrawList list = new_draw_list();
  add_text(list, 0, "MMMM", 20, FontFamily::Inter, {10, 10, 0, 0});  // empty clip: nothing
  GlyphAtlas atlas = new_glyph_atlas();
  run(atlas, list);
  EXPECT_TRUE(scratch_.glyphs.empty());

  clear_draw_list(list);
  add_text(list, 0, "M", 20, FontFamily::Inter);
  run(atlas, list);
  ASSERT_EQ(scratch_.glyphs.size(), 1u);
  const IconIn whole = scratch_.glyphs[0];
  clear_draw_list(list);
  const float mid = whole.rect.x + whole.rect.w / 2;
  add_text(list, 0, "M", 20, FontFamily::Inter, {mid, 0, 1000, 1000});
  run(atlas, list);
  ASSERT_EQ(scratch_.glyphs.size(), 1u);
  const IconIn half = scratch_.glyphs[0];
  EXPECT_FLOAT_EQ(half.rect.x, mid);
  EXPECT_FLOAT_EQ(half.rect.w, whole.rect.w / 2);
  EXPECT_FLOAT_EQ(half.uv.u1, whole.uv.u1);
  EXPECT_NEAR(half.uv.u0, (whole.uv.u0 + whole.uv.u1) / 2, 1e-6);
}

// Draws put in the list by hand, past push_text's checks: a non-finite origin gives no glyph (its pen
// position would be a NaN or infinity converted to an integer), whatever the clip.
TEST_F(GlyphPassTest, NonFiniteOriginsGiveNoGlyphs) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const LayoutKey key = layout_text(text_, "Hello", 14, 400, FontFamily::Inter, false, false, 0);
  const Rect huge{-1e30f, -1e30f, 2e30f, 2e30f};
  struct Case {
    Point origin;
    Rect clip;
  } cases[] = {{{nan, 10}, huge}, {{10, nan}, huge}, {{inf, 10}, huge}, {{10, -inf}, huge},
               {{nan, nan}, {-inf, -inf, inf, inf}}, {{nan, 10}, {nan, nan, nan, nan}}};
  for (const Case& c : cases) {
    DrawList list = new_draw_list();
    list.layers[0].texts.push_back({key, {1, 1, 1, 1}, c.clip, c.origin});
    GlyphAtlas atlas = new_glyph_atlas();
    EXPECT_TRUE(run(atlas, list).complete);
    EXPECT_TRUE(scratch_.glyphs.empty()) << c.origin.x << ", " << c.origin.y;
    EXPECT_TRUE(atlas.pending_uploads.empty());
  }
  // the same text at a finite origin under the huge clip is drawn
  DrawList list = new_draw_list();
  list.layers[0].texts.push_back({key, {1, 1, 1, 1}, huge, {10, 10}});
  GlyphAtlas atlas = new_glyph_atlas();
  run(atlas, list);
  EXPECT_EQ(scratch_.glyphs.size(), 5u);
}

TEST_F(GlyphPassTest, OverflowGrowsOnceAndTheSecondAttemptDrawsEverything) {
  DrawList list = new_draw_list();
  add_text(list, 0, kAlnum, 72, FontFamily::Inter);
  add_text(list, 1, kAlnum, 72, FontFamily::FiraMono);

  GlyphAtlas roomy = new_glyph_atlas(4096);
  run(roomy, list);
  const std::size_t all = scratch_.glyphs.size();
  ASSERT_GT(all, 100u);

  GlyphAtlas atlas = new_glyph_atlas();
  std::vector<std::pair<uint32_t, uint32_t>> resets;
  testing::internal::CaptureStderr();
  const GlyphPassResult result = run(atlas, list, &resets);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvel: glyph atlas full, now 1024 px\n");
  EXPECT_EQ(result.attempts, 2);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(atlas.side, 1024u);
  EXPECT_EQ(resets, (std::vector<std::pair<uint32_t, uint32_t>>{{512, 1024}}));
  EXPECT_EQ(scratch_.glyphs.size(), all);
  EXPECT_EQ(ranges_.at(InstanceKind::Glyphs, 2).end, all);

  // The next frame finds every glyph in place: no overflow, no new uploads.
  atlas.pending_uploads.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(atlas, list).attempts, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(atlas.pending_uploads.empty());
}

// The third attempt that still overflows must leave the atlas alone: clearing it there would leave the
// frame's quads pointing at places whose pixels were dropped.
TEST_F(GlyphPassTest, ThirdOverflowKeepsTheAtlasAndItsPendingUploads) {
  DrawList list = new_draw_list();
  add_text(list, 0, kAlnum, 300, FontFamily::Inter);
  add_text(list, 2, kAlnum, 300, FontFamily::FiraMono);
  GlyphAtlas atlas = new_glyph_atlas();
  std::vector<std::pair<uint32_t, uint32_t>> resets;
  testing::internal::CaptureStderr();
  const GlyphPassResult result = run(atlas, list, &resets);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "orvel: glyph atlas full, now 1024 px\norvel: glyph atlas full, now 2048 px\n");
  EXPECT_EQ(result.attempts, 3);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(atlas.side, 2048u);
  EXPECT_EQ(resets.size(), 2u);
  ASSERT_FALSE(scratch_.glyphs.empty());
  ASSERT_FALSE(atlas.pending_uploads.empty());
  // Every quad reads texels that a pending upload writes.
  for (const IconIn& g : scratch_.glyphs) {
    const float x = g.uv.u0 * 2048 + 0.5f, y = g.uv.v0 * 2048 + 0.5f;
    bool covered = false;
    for (const GlyphUpload& u : atlas.pending_uploads) {
      covered |= x >= static_cast<float>(u.x) && x < static_cast<float>(u.x + u.width) &&
                 y >= static_cast<float>(u.y) && y < static_cast<float>(u.y + u.height);
    }
    EXPECT_TRUE(covered) << g.uv.u0 << "," << g.uv.v0;
  }
  // Ranges stay ordered even though the pass stopped inside layer 0.
  EXPECT_LE(ranges_.at(InstanceKind::Glyphs, 0).end, ranges_.at(InstanceKind::Glyphs, 2).start);
  EXPECT_EQ(ranges_.at(InstanceKind::Glyphs, 2).end, scratch_.glyphs.size());
}

// A text whose clip is empty or lies wholly away from it (scrolled out of its box) looks no glyph up: the
// atlas stays empty. The clips that touch the text's own edge are the ones the ink margins would let
// through to the look-up without the empty-clip test.
TEST_F(GlyphPassTest, TextOutsideItsClipLooksNoGlyphUp) {
  const struct Case {
    const char* name;
    Rect clip;
  } cases[] = {
      {"empty at the origin", {10, 10, 0, 0}},
      {"no height, across the text", {0, 12, 500, 0}},
      {"no width, down the text", {14, 0, 0, 500}},
      {"no height at the text's bottom edge", {0, 30, 500, 0}},
      {"negative size", {0, 0, -5, 40}},
      {"far below", {0, 400, 500, 100}},
      {"far to the right", {900, 0, 100, 100}},
      {"far above", {0, -300, 500, 100}},
  };
  for (const Case& c : cases) {
    DrawList list = new_draw_list();
    list.layers[0].texts.push_back(
        {layout_text(text_, "Scrolled away", 14, 400, FontFamily::Inter, false, false, 0), {1, 1, 1, 1}, c.clip, {10, 10}});
    GlyphAtlas atlas = new_glyph_atlas();
    EXPECT_TRUE(run(atlas, list).complete) << c.name;
    EXPECT_TRUE(scratch_.glyphs.empty()) << c.name;
    EXPECT_TRUE(atlas.glyph_map.empty()) << c.name;
    EXPECT_TRUE(atlas.pending_uploads.empty()) << c.name;
  }
}

bool same_bytes(const std::vector<IconIn>& a, const std::vector<IconIn>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(IconIn)) == 0;
}

// The glyph pass remembers each layout's glyph places between frames. These tests draw frame after frame
// and compare every frame's quads, byte for byte, with what the pass gives once every layout has
// forgotten what it remembered: a stale place, pen position or texture coordinate shows as a difference.
class GlyphReuseTest : public GlyphPassTest {
 protected:
  // Runs the pass as the frame loop does, then again with the places forgotten; returns the quads.
  std::vector<IconIn> frame_matching_fresh(GlyphAtlas& atlas, const DrawList& list, const std::string& what) {
    run(atlas, list);
    const std::vector<IconIn> reused = scratch_.glyphs;
    for (auto& entry : text_.layouts) entry.second.placed = {};
    run(atlas, list);
    EXPECT_TRUE(same_bytes(reused, scratch_.glyphs)) << what;
    atlas.pending_uploads.clear();
    return reused;
  }

  DrawList text_at(const std::string& s, Point origin, float size = 15) {
    DrawList list = new_draw_list();
    list.layers[1].texts.push_back(
        {layout_text(text_, s, size, 400, FontFamily::Inter, false, false, 0), {1, 1, 1, 1}, {-1e5f, -1e5f, 3e6f, 3e6f}, origin});
    return list;
  }
};

// The same layouts drawn at origins whose whole and fractional pixels change from frame to frame, ties
// included (vertical pens round half to even), and at origins where the pass does not move remembered
// quads (beyond 2^20 pixels, or finer than 2^-9).
TEST_F(GlyphReuseTest, MovedTextMatchesAFreshPass) {
  // Stacked combining marks (two acutes over "x") are raised off the baseline: that text's glyphs are not
  // all on it.
  const std::string texts[] = {"Wavy quarters: 0123", "x\xcc\x81\xcc\x81 q\xcc\xa3\xcc\x81 ok"};
  const Point origins[] = {{10, 10},     {10.25f, 10},  {11.25f, 10},  {12.25f, 11},   {12.5f, 10.5f}, {13.5f, 11.5f},
                           {-3.75f, 2.5f}, {-4.75f, 3.5f}, {100.1f, 7.3f}, {101.1f, 9.3f}, {0.001f, 0.5f},
                           {1e-5f, 4.0f},  {2e6f, 10},     {10, 2e6f},    {10.25f, 10},  {10, 10}};
  for (const std::string& s : texts) {
    GlyphAtlas atlas = new_glyph_atlas();
    for (const Point o : origins) {
      const std::string what = s + " at " + std::to_string(o.x) + ", " + std::to_string(o.y);
      EXPECT_FALSE(frame_matching_fresh(atlas, text_at(s, o), what).empty()) << what;
    }
  }
  const CachedLayout* marked = find_layout(std::as_const(text_), LayoutKey{texts[1], {}, 60, 0, 400, FontFamily::Inter, 0});
  ASSERT_NE(marked, nullptr);
  EXPECT_FALSE(marked->placed.baseline_only);  // the vertical phase was part of the test
}

// One layout drawn several times in a frame at different phases (labels repeated down a list).
TEST_F(GlyphReuseTest, OneLayoutAtSeveralPhasesInAFrame) {
  DrawList list = new_draw_list();
  const LayoutKey key = layout_text(text_, "Download APK", 14, 500, FontFamily::Inter, false, false, 0);
  for (int i = 0; i < 12; ++i)
    list.layers[1].texts.push_back({key, {1, 1, 1, 1}, {0, 0, 2000, 2000}, {30.0f + 0.37f * static_cast<float>(i), 20.5f * static_cast<float>(i)}});
  GlyphAtlas atlas = new_glyph_atlas();
  for (int frame = 0; frame < 3; ++frame) frame_matching_fresh(atlas, list, "frame " + std::to_string(frame));
}

// Ready quads kept for several phases at once: a short label at as many phases in a frame as it keeps
// sets for, then at more (the oldest set is taken over while the frame still draws at its phase), a longer
// text allowed only a few sets, each frame's phases shifted against the last frame's, an atlas reset to
// another side between frames (every set points at old places) and a draw whose clip cuts the text at a
// phase that has a set.
TEST_F(GlyphReuseTest, ReadyQuadsOfManyPhasesMatchAFreshPass) {
  const LayoutKey label = layout_text(text_, "Utility", 12, 500, FontFamily::Inter, false, false, 0);
  const LayoutKey long_text =
      layout_text(text_, std::string(300, 'w') + " and a tail", 12, 400, FontFamily::Inter, false, false, 0);
  const auto frame_list = [&](int frame, int phases) {
    DrawList list = new_draw_list();
    for (int i = 0; i < phases; ++i) {
      // phases of k/128 pixel, exact in a float, so each frame meets the last frame's phases at other places
      const float x = 40.0f + 8.0f * static_cast<float>(i) + static_cast<float>((i * 7 + frame) % phases) / 128.0f;
      const float y = 20.0f * static_cast<float>(i);
      list.layers[1].texts.push_back({label, {1, 1, 1, 1}, {0, 0, 5000, 5000}, {x, y}});
      list.layers[1].texts.push_back({long_text, {1, 1, 1, 1}, {0, 0, 5000, 5000}, {x, y + 9}});
      if (i % 9 == 0) list.layers[1].texts.push_back({label, {1, 1, 1, 1}, {0, y, x + 12, 30}, {x, y}});
    }
    return list;
  };
  GlyphAtlas atlas = new_glyph_atlas();
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 2) reset_glyph_atlas(atlas, 2 * kGlyphAtlasInitialSide);  // every texture coordinate moves
    // 40 phases: the label keeps a set for each; 90: more than it keeps
    frame_matching_fresh(atlas, frame_list(frame, frame < 4 ? 40 : 90), "frame " + std::to_string(frame));
  }
  const CachedLayout* short_layout = find_layout(std::as_const(text_), label);
  ASSERT_NE(short_layout, nullptr);
  EXPECT_GT(short_layout->placed.ready.size(), 1u);  // the phases really were kept apart
}

// What the places depend on besides the origin: the atlas (reset, grown in the pass, copied) and the
// layout (another size, another text).
TEST_F(GlyphReuseTest, PlacesFollowTheAtlasAndTheLayout) {
  const std::string hello = "Hello, places";
  GlyphAtlas atlas = new_glyph_atlas();
  const std::vector<IconIn> first = frame_matching_fresh(atlas, text_at(hello, {20, 20}), "first frame");

  // reset, then other glyphs take the places this text had
  reset_glyph_atlas(atlas, kGlyphAtlasInitialSide);
  frame_matching_fresh(atlas, text_at("XQZ#@&%$", {20, 20}), "other glyphs");
  const std::vector<IconIn> after_reset = frame_matching_fresh(atlas, text_at(hello, {20, 20}), "after the reset");
  EXPECT_FALSE(same_bytes(first, after_reset));  // the atlas really moved the glyphs

  // a copy of the atlas made before the text was first drawn knows none of its glyphs
  GlyphAtlas before = new_glyph_atlas();
  GlyphAtlas copy = before;
  frame_matching_fresh(before, text_at("Copied atlas", {5, 5}), "into the original");
  run(copy, text_at("Copied atlas", {5, 5}));
  EXPECT_FALSE(copy.pending_uploads.empty());  // looked up in the copy, not taken from the original's places
  copy.pending_uploads.clear();
  frame_matching_fresh(copy, text_at("Copied atlas", {5, 5}), "from the copy");

  // the pass itself grows a small atlas half way through the text
  GlyphAtlas small = new_glyph_atlas(64);
  frame_matching_fresh(small, text_at(hello, {20, 20}, 11), "small atlas");
  testing::internal::CaptureStderr();
  frame_matching_fresh(small, text_at(kAlnum, {20, 20}, 40), "grown in the pass");
  testing::internal::GetCapturedStderr();
  EXPECT_GT(small.side, 64u);
  frame_matching_fresh(small, text_at(hello, {20, 20}, 11), "after the growth");

  // another size and another text are other layouts with their own places
  const std::vector<IconIn> bigger = frame_matching_fresh(atlas, text_at(hello, {20, 20}, 16), "16 px");
  EXPECT_FALSE(same_bytes(after_reset, bigger));
  const std::vector<IconIn> other = frame_matching_fresh(atlas, text_at("Hello, placed", {20, 20}), "changed text");
  EXPECT_FALSE(same_bytes(after_reset, other));
  frame_matching_fresh(atlas, text_at(hello, {20, 20}), "back to the first");
}

// A text drawn whole once has its quads ready for that phase; later draws at that phase under other clips
// must give what the glyph loop gives: the ready quads only when the clip holds all of them, never a quad
// that a clip touching the text's edge, cutting a glyph or hiding a line would cut or drop.
TEST_F(GlyphReuseTest, ReadyQuadsOnlyUnderAClipHoldingThemAll) {
  const float wrap = 180;
  StyledSpan red;
  red.start = 6, red.end = 11, red.color = std::array<uint8_t, 4>{200, 30, 30, 255};
  const struct Text {
    const char* name;
    LayoutKey key;
  } texts[] = {
      {"paragraph", layout_text(text_, "Seven lines of wrapped text, some of which a clip may cut in the middle of a line "
                                "and some of which lie beyond the ink margin of the clip, so no glyph of them is looked at",
                                14, 400, FontFamily::Inter, false, true, wrap)},
      {"coloured span", layout_text(text_, "Plain, red, plain", 14, 400, FontFamily::Inter, false, false, 0, {&red, 1})},
  };
  for (const Text& t : texts) {
    const Point origin{40.5f, 30};
    const auto draw_with = [&](Rect clip, Point at = {40.5f, 30}) {
      DrawList list = new_draw_list();
      list.layers[1].texts.push_back({t.key, {1, 1, 1, 1}, clip, at});
      return list;
    };
    GlyphAtlas atlas = new_glyph_atlas();
    const std::vector<IconIn> whole = frame_matching_fresh(atlas, draw_with({0, 0, 1000, 1000}), t.name);
    ASSERT_GT(whole.size(), 10u) << t.name;
    ASSERT_EQ(layout_line_count(text_, t.key), std::string(t.name) == "paragraph" ? 7u : 1u);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const IconIn& q : whole) {
      x0 = std::min(x0, q.rect.x), y0 = std::min(y0, q.rect.y);
      x1 = std::max(x1, q.rect.x + q.rect.w), y1 = std::max(y1, q.rect.y + q.rect.h);
    }
    const float mid_y = (y0 + y1) / 2;
    const struct Clip {
      const char* name;
      Rect clip;
    } clips[] = {
        {"a pixel around the text", {x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2}},
        {"touching every edge", {x0, y0, x1 - x0, y1 - y0}},
        {"touching the left edge", {x0, y0 - 1, x1 - x0 + 1, y1 - y0 + 2}},
        {"touching the bottom edge", {x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 1}},
        {"half a pixel into the first glyph", {x0 + 0.5f, y0 - 1, x1 - x0 + 1, y1 - y0 + 2}},
        {"the top half", {x0 - 1, y0 - 1, x1 - x0 + 2, mid_y - y0 + 1}},
        {"a band through the middle", {x0 - 1, mid_y - 2, x1 - x0 + 2, 4}},
        {"the right end", {x1 - 20, y0 - 1, 21, y1 - y0 + 2}},
        {"cut on the right only", {x0 - 1, y0 - 1, x1 - x0 - 3, y1 - y0 + 2}},
        {"cut at the top only", {x0 - 1, y0 + 3, x1 - x0 + 2, y1 - y0}},
        {"cut at the bottom only", {x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 - 2}},
        {"the last line only", {x0 - 1, y1 - 12, x1 - x0 + 2, 13}},
        {"everything again", {0, 0, 1000, 1000}},
    };
    for (const Clip& c : clips) {
      for (int frame = 0; frame < 2; ++frame)
        frame_matching_fresh(atlas, draw_with(c.clip), std::string(t.name) + ", " + c.name);
      // and straight after a whole draw, when the ready quads are there for this phase
      frame_matching_fresh(atlas, draw_with({0, 0, 1000, 1000}), t.name);
      frame_matching_fresh(atlas, draw_with(c.clip), std::string(t.name) + ", " + c.name + " after a whole draw");
    }
    // moved by whole pixels so that the text starts at x = 0, under a clip starting at -0: the glyph loop
    // gives the first quad the clip's -0 as its left edge
    const Point at_zero{origin.x - x0, origin.y};
    const Rect from_minus_zero{-0.0f, y0 - 1, x1 - x0 + 1, y1 - y0 + 2};
    frame_matching_fresh(atlas, draw_with({-10, 0, 1000, 1000}, at_zero), std::string(t.name) + " at x 0");
    frame_matching_fresh(atlas, draw_with(from_minus_zero, at_zero), std::string(t.name) + " under a clip from -0");
  }
}

}  // namespace
}  // namespace orvl
