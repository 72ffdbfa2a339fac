/*
 * Tests for the draw list. Each test starts from new_draw_list, sets the current layer, opacity or
 * clip, pushes draws, then reads the records back from list.layers. The pushes covered are rects,
 * blur windows, icons, images, text, arcs and strokes. Together the tests pin down three things:
 * which layer a record lands on, how the list's opacity scales its alphas, and how its bounds are
 * cut to the current clip. This includes NaN, signed-zero and infinite inputs. sample_rect and
 * expect_bounds supply a fixed input and exact bound checks. segments and same turn a stroked path
 * into its segment endpoints for exact comparison.
 */
#include "orvl_gpu/draw/draw_list.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orvl {
namespace {

// A quiet NaN fed into bounds, clips, sweeps, widths and path points to check that it never
// reaches a record's output unhandled.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The fill, border and fill2 alphas are distinct (0.8, 1.0, 0.6), so an opacity test can tell each
// one's scaling apart. The colour channels are also distinct, so a change to any of them shows.
RectIn sample_rect() {
  RectIn r;
  r.rect = {10, 20, 30, 40};
  r.fill = {0.2f, 0.4f, 0.6f, 0.8f};
  r.border = {0.1f, 0.1f, 0.1f, 1.0f};
  r.fill2 = {1, 1, 1, 0.6f};
  r.bounds = kNoClip;
  return r;
}

// Exact equality, not a tolerance: clipped bounds are compared as stored values, and a NaN in b
// always fails here because NaN equals nothing.
void expect_bounds(const Bounds& b, float x0, float y0, float x1, float y1) {
  EXPECT_EQ(b.x0, x0);
  EXPECT_EQ(b.y0, y0);
  EXPECT_EQ(b.x1, x1);
  EXPECT_EQ(b.y1, y1);
}

// Every piece of list state is moved off its default and four layers are filled before clearing.
// The checks below then prove that clear_draw_list resets layer, opacity and clip, and empties
// each layer.
TEST(DrawList, NewAndClearedListsAreEmptyWithTheWideClip) {
  DrawList list = new_draw_list();
  list.layer = 2;
  list.opacity = 0.3f;
  list.clip_min = {5, 6};
  list.clip_max = {7, 8};
  push_rect(list, sample_rect());
  push_blur_window(list, sample_rect());
  push_text(list, TextDraw{LayoutKey{"hello", {}, 64, 0, 400, FontFamily::Inter, 0}, {}, {0, 0, 10, 10}, {}});
  push_arc(list, {0, 0}, 5, 0, 1, 1, {});
  // Captured before the clear. Equality afterwards shows the vectors are emptied without giving up
  // their storage.
  const std::size_t cap = list.layers[2].rects.capacity();
  clear_draw_list(list);
  for (const DrawLayer& l : list.layers) {
    EXPECT_TRUE(l.blurs.empty() && l.rects.empty() && l.paths.empty() && l.images.empty() && l.icons.empty() &&
                l.texts.empty());
  }
  EXPECT_EQ(list.layers[2].rects.capacity(), cap);
  EXPECT_EQ(list.layer, 0u);
  EXPECT_EQ(list.opacity, 1.0f);
  EXPECT_EQ(list.clip_min.x, -1e9f);
  EXPECT_EQ(list.clip_min.y, -1e9f);
  EXPECT_EQ(list.clip_max.x, 1e9f);
  EXPECT_EQ(list.clip_max.y, 1e9f);
}

// A blur window on layer 0 is discarded. On layer 1 at opacity 0.5 it is kept with its fill alpha
// scaled, 0.8 to 0.4.
TEST(DrawList, BlurWindowOnThePageLayerIsDropped) {
  DrawList list = new_draw_list();
  push_blur_window(list, sample_rect());
  EXPECT_TRUE(list.layers[0].blurs.empty());
  list.layer = 1;
  list.opacity = 0.5f;
  push_blur_window(list, sample_rect());
  ASSERT_EQ(list.layers[1].blurs.size(), 1u);
  EXPECT_FLOAT_EQ(list.layers[1].blurs[0].fill.a, 0.4f);
}

struct OpacityCase {
  float opacity;
  bool faded;
};

class RectOpacity : public testing::TestWithParam<OpacityCase> {};

TEST_P(RectOpacity, FadesAlphasOnlyBelowOne) {
  DrawList list = new_draw_list();
  list.opacity = GetParam().opacity;
  const RectIn in = sample_rect();
  push_rect(list, in);
  const RectIn& out = list.layers[0].rects.at(0);
  // The expected multiplier: the case's opacity when faded, else 1. For opacity 0.5, fill.a goes
  // 0.8 to 0.4, border.a 1.0 to 0.5, and fill2.a 0.6 to 0.3.
  const float k = GetParam().faded ? GetParam().opacity : 1.0f;
  EXPECT_FLOAT_EQ(out.fill.a, in.fill.a * k);
  EXPECT_FLOAT_EQ(out.border.a, in.border.a * k);
  EXPECT_FLOAT_EQ(out.fill2.a, in.fill2.a * k);
  // Colour channels stay straight: the shader premultiplies.
  EXPECT_EQ(out.fill.r, in.fill.r);
  EXPECT_EQ(out.border.g, in.border.g);
  EXPECT_EQ(out.fill2.b, in.fill2.b);
}

// Rects fade only for opacities below one. 1.5 and NaN leave their alphas exactly as they were,
// like 1.0, while 0 zeroes them.
INSTANTIATE_TEST_SUITE_P(Table, RectOpacity,
                         testing::Values(OpacityCase{1.0f, false}, OpacityCase{0.5f, true}, OpacityCase{0.0f, true},
                                         OpacityCase{1.5f, false}, OpacityCase{kNaN, false}));

// Unlike rects, these pushes scale by the opacity even above one: alpha 0.25 at opacity 2.0 is
// expected to become 0.5.
TEST(DrawList, OtherPushesAlwaysFade) {
  DrawList list = new_draw_list();
  list.opacity = 2.0f;
  IconIn icon{};
  icon.tint = {1, 1, 1, 0.25f};
  push_icon(list, icon);
  push_image(list, 3, icon);
  push_arc(list, {0, 0}, 5, 0, 1, 2, {1, 0, 0, 0.25f});
  // A path with only a move_to still yields one record (a zero-length segment), so paths holds the
  // arc at index 0 and this stroke at index 1.
  stroke_path(list, path_move_to({}, {1, 1}), 2, {1, 0, 0, 0.25f});
  push_text(list, TextDraw{{}, {1, 1, 1, 0.25f}, {0, 0, 5, 5}, {}});
  const DrawLayer& l = list.layers[0];
  EXPECT_EQ(l.icons.at(0).tint.a, 0.5f);
  EXPECT_EQ(l.images.at(0).quad.tint.a, 0.5f);
  EXPECT_EQ(l.images.at(0).image, 3u);
  EXPECT_EQ(l.paths.at(0).color.a, 0.5f);
  EXPECT_EQ(l.paths.at(1).color.a, 0.5f);
  EXPECT_EQ(l.texts.at(0).color.a, 0.5f);
}

struct ClipCase {
  const char* name;
  Point clip_min, clip_max;
  Bounds in;
  Bounds out;
};

class BoundsClip : public testing::TestWithParam<ClipCase> {};

// One input bounds value goes through rect, icon, image and blur window, and all four must come
// out clipped the same way. The blur is pushed on layer 1 because layer 0 drops it.
TEST_P(BoundsClip, IntersectsIgnoringNaN) {
  const ClipCase& c = GetParam();
  DrawList list = new_draw_list();
  list.clip_min = c.clip_min;
  list.clip_max = c.clip_max;
  RectIn r = sample_rect();
  r.bounds = c.in;
  push_rect(list, r);
  IconIn icon{};
  icon.bounds = c.in;
  push_icon(list, icon);
  push_image(list, 0, icon);
  list.layer = 1;
  push_blur_window(list, r);
  for (const Bounds& b : {list.layers[0].rects.at(0).bounds, list.layers[0].icons.at(0).bounds,
                          list.layers[0].images.at(0).quad.bounds, list.layers[1].blurs.at(0).bounds}) {
    expect_bounds(b, c.out.x0, c.out.y0, c.out.x1, c.out.y1);
  }
}

// Partial overlap traced: x0 = max(0, -10) = 0, y0 = max(0, 50) = 50, x1 = min(100, 200) = 100, y1
// = min(100, 150) = 100. Disjoint bounds are not dropped or collapsed but come out inverted, x0 20
// past x1 10. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, BoundsClip,
    testing::Values(ClipCase{"nan_bounds_take_cleared_clip", {-1e9f, -1e9f}, {1e9f, 1e9f}, {kNaN, kNaN, kNaN, kNaN},
                             {-1e9f, -1e9f, 1e9f, 1e9f}},
                    ClipCase{"nan_bounds_take_clip", {5, 6}, {50, 60}, {kNaN, kNaN, kNaN, kNaN}, {5, 6, 50, 60}},
                    ClipCase{"inner_bounds_kept", {0, 0}, {100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
                    ClipCase{"partial_overlap", {0, 0}, {100, 100}, {-10, 50, 200, 150}, {0, 50, 100, 100}},
                    ClipCase{"nan_clip_keeps_bounds", {kNaN, kNaN}, {kNaN, kNaN}, {1, 2, 3, 4}, {1, 2, 3, 4}},
                    ClipCase{"disjoint_is_empty", {0, 0}, {10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}}),
    [](const auto& p) { return std::string(p.param.name); });

// The clip's intersection is one fixed answer on every system (the records are compared byte for byte
// downstream), also where maxNum and minNum leave it to the implementation and C libraries differ: zeros of
// both signs against each other, and NaNs on either side or both. Where neither value is the larger, the
// bound's value is kept; a NaN bound leaves the clip, a NaN clip gives way to the bound.
TEST(DrawList, BoundsAgainstTheClipKeepOneAnswerBitForBit) {
  // Infinity checks that infinities of opposite sign order normally.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float clip, bound;
    // Each clip and bound value is used for both corners, so one case checks both the max and the
    // min side.
    float max, min;  // the intersection's lower corner takes the max, its upper corner the min
  };
  // With +0 clip against -0 bound neither is larger, so the bound's -0 is kept on both sides. With
  // -1.5 against 1.5, x0 takes 1.5 and x1 takes -1.5, leaving an inverted box. When both are NaN,
  // the clip's NaN, sign included, is expected.
  const Case cases[] = {
      {0.0f, -0.0f, -0.0f, -0.0f},
      {-0.0f, 0.0f, 0.0f, 0.0f},
      {-1.5f, 1.5f, 1.5f, -1.5f},
      {kInf, -kInf, kInf, -kInf},
      {1.5f, kNaN, 1.5f, 1.5f},
      {kNaN, -1.5f, -1.5f, -1.5f},
      {kNaN, -kNaN, kNaN, kNaN},
      {-kNaN, kNaN, -kNaN, -kNaN},
  };
  // Compares bit patterns, so +0 and -0 differ and NaNs match by sign, which == on floats cannot
  // do.
  const auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (const Case& c : cases) {
    DrawList list = new_draw_list();
    list.clip_min = {c.clip, c.clip};
    list.clip_max = {c.clip, c.clip};
    IconIn icon{};
    icon.bounds = {c.bound, c.bound, c.bound, c.bound};
    push_icon(list, icon);
    // A text record with a zero-size clip rect at (bound, bound). Its clip.x must follow the same
    // max rule as the icon's x0.
    push_text(list, TextDraw{{}, {}, {c.bound, c.bound, 0, 0}, {}});
    const Bounds b = list.layers[0].icons.at(0).bounds;
    EXPECT_EQ(bits(b.x0), bits(c.max)) << c.clip << " against " << c.bound;
    EXPECT_EQ(bits(b.x1), bits(c.min)) << c.clip << " against " << c.bound;
    EXPECT_EQ(bits(list.layers[0].texts.at(0).clip.x), bits(c.max)) << c.clip << " against " << c.bound;
  }
}

// NaN clip components fall back to the far range, -1e9 for the minimum and 1e9 for the maximum. An
// out-of-range -5e9 is lifted to -1e9, and the finite 40 is kept. This holds for the arc's record
// and the stroke's alike.
TEST(DrawList, StrokeAndArcBoundsAreTheClipWithinTheFarRange) {
  DrawList list = new_draw_list();
  list.clip_min = {kNaN, -5e9f};
  list.clip_max = {40, kNaN};
  push_arc(list, {0, 0}, 5, 0, 1, 1, {});
  stroke_path(list, path_move_to({}, {1, 1}), 1, {});
  for (const PathIn& p : list.layers[0].paths) expect_bounds(p.bounds, -1e9f, -1e9f, 40, 1e9f);
}

TEST(DrawList, TextClipIsCutToTheCurrentClip) {
  struct Case {
    Rect clip;
    Rect out;
  };
  // Rects are x, y, w, h against the clip 0..100. Straddling: x runs -10..40, cut to 0..40, so w
  // is 40; y runs 90..140, cut to 90..100, so h is 10. Outside: x = max(0, 200) = 200, and the
  // right edge is 100, so the width is held at 0 instead of going negative.
  const Case cases[] = {
      {{10, 10, 20, 20}, {10, 10, 20, 20}},  // inside
      {{-10, 90, 50, 50}, {0, 90, 40, 10}},  // straddling two edges
      {{200, 200, 5, 5}, {200, 200, 0, 0}},  // wholly outside: empty
      {{10, 10, kNaN, 5}, {10, 10, 90, 5}},  // NaN width: minNum drops it, the clip's edge wins
      {{kNaN, 10, 5, 5}, {0, 10, 100, 5}},   // NaN x: both edges fall back to the clip's
  };
  for (const Case& c : cases) {
    DrawList list = new_draw_list();
    list.clip_min = {0, 0};
    list.clip_max = {100, 100};
    push_text(list, TextDraw{{}, {}, c.clip, {}});
    const Rect got = list.layers[0].texts.at(0).clip;
    EXPECT_EQ(got.x, c.out.x);
    EXPECT_EQ(got.y, c.out.y);
    // NaN and negative sizes are checked before the exact values, so a failure says which rule
    // broke.
    EXPECT_FALSE(std::isnan(got.w));
    EXPECT_FALSE(std::isnan(got.h));
    EXPECT_GE(got.w, 0.0f);
    EXPECT_GE(got.h, 0.0f);
    EXPECT_EQ(got.w, c.out.w);
    EXPECT_EQ(got.h, c.out.h);
  }
}

TEST(DrawList, TextTakesOverItsKey) {
  DrawList list = new_draw_list();
  list.layer = 2;
  TextDraw t{LayoutKey{"Install", {StyledSpan{0, 3, 0, 600, FontFamily::NotoSans, std::array<uint8_t, 4>{1, 2, 3, 4}, 1}},
                       56, 0, 500, FontFamily::Inter, 0},
             {1, 1, 1, 1}, {0, 0, 10, 10}, {3, 4}};
  // The key is copied before the move so the stored key can be compared against it afterwards.
  const LayoutKey copy = t.key;
  push_text(list, std::move(t));
  ASSERT_EQ(list.layers[2].texts.size(), 1u);
  EXPECT_EQ(list.layers[2].texts[0].key, copy);
  EXPECT_EQ(list.layers[2].texts[0].origin.y, 4.0f);
}

TEST(DrawList, ArcRecordClampsTheSweep) {
  struct Case {
    float sweep, stored;
  };
  // Sweeps beyond a full turn are clamped to plus or minus 6.2831855; smaller ones, zero included,
  // are stored as given.
  for (const Case c : {Case{10, 6.2831855f}, Case{-10, -6.2831855f}, Case{1.25f, 1.25f}, Case{0, 0}}) {
    DrawList list = new_draw_list();
    push_arc(list, {3, 4}, 7, 0.5f, c.sweep, 2, {1, 0, 0, 1});
    const PathIn& p = list.layers[0].paths.at(0);
    // Arc record layout as checked: a holds centre x, centre y, radius and 0; b holds stroke
    // width, 1, start angle and sweep.
    EXPECT_EQ(p.b.w, c.stored) << c.sweep;
    EXPECT_EQ(p.a.x, 3);
    EXPECT_EQ(p.a.y, 4);
    EXPECT_EQ(p.a.z, 7);
    EXPECT_EQ(p.a.w, 0);
    EXPECT_EQ(p.b.x, 2);
    EXPECT_EQ(p.b.y, 1);
    EXPECT_EQ(p.b.z, 0.5f);
  }
  DrawList list = new_draw_list();
  push_arc(list, {0, 0}, 1, 0, kNaN, 1, {});
  EXPECT_TRUE(list.layers[0].paths.empty());  // a NaN sweep never becomes a clamped, drawable one
}

TEST(DrawList, AStrokeLeavesOutOnlyItsNonFiniteSegments) {
  DrawList list = new_draw_list();
  // Points are (0,0), (NaN,5), (10,10), then a new sub-path from (1,1) to (2,2). Both segments
  // touching the NaN point are dropped, leaving only the one starting at (1,1).
  LinePath path = path_line_to(path_line_to(path_move_to({}, {0, 0}), {kNaN, 5}), {10, 10});
  path = path_line_to(path_move_to(path, {1, 1}), {2, 2});
  stroke_path(list, path, 2, {1, 1, 1, 1});
  ASSERT_EQ(list.layers[0].paths.size(), 1u);  // both segments touching the NaN point are gone
  EXPECT_EQ(list.layers[0].paths[0].a.x, 1);
  // This path is finite, but an infinite stroke width adds no record, so the count stays 1.
  stroke_path(list, path_line_to(path_move_to({}, {0, 0}), {4, 4}), std::numeric_limits<float>::infinity(), {});
  EXPECT_EQ(list.layers[0].paths.size(), 1u);  // an infinite width draws none of it
}

// Strokes at width 3. Every stroke record must carry b = (3, 0, 0, 0), which is how it differs
// from an arc record. Returns each segment's a as x0, y0, x1, y1.
std::vector<Vec4> segments(const LinePath& path) {
  DrawList list = new_draw_list();
  stroke_path(list, path, 3, {0, 0, 0, 1});
  std::vector<Vec4> out;
  for (const PathIn& p : list.layers[0].paths) {
    EXPECT_EQ(p.b.x, 3);
    EXPECT_EQ(p.b.y, 0);
    EXPECT_EQ(p.b.z, 0);
    EXPECT_EQ(p.b.w, 0);
    out.push_back(p.a);
  }
  return out;
}

// Exact elementwise comparison; any NaN coordinate makes the vectors differ.
bool same(const std::vector<Vec4>& a, const std::vector<Vec4>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].w != b[i].w) return false;
  }
  return true;
}

TEST(DrawList, PathsFlattenIntoRoundCappedSegments) {
  const Point A{1, 2}, B{5, 2}, C{5, 9};
  // A lone move_to gives one zero-length segment at that point, drawn as a dot by the round caps.
  EXPECT_TRUE(same(segments(path_move_to({}, A)), {{1, 2, 1, 2}}));
  EXPECT_TRUE(same(segments(path_close(path_line_to(path_line_to(path_move_to({}, A), B), C))),
                   {{1, 2, 5, 2}, {5, 2, 5, 9}, {5, 9, 1, 2}}));
  // line_to on an empty path starts from the origin, (0,0).
  EXPECT_TRUE(same(segments(path_line_to({}, B)), {{0, 0, 5, 2}}));
  EXPECT_TRUE(same(segments(path_close({})), {}));
  // Closing twice appends the start twice: the second closing segment has zero length.
  EXPECT_TRUE(same(segments(path_close(path_close(path_line_to(path_move_to({}, A), B)))),
                   {{1, 2, 5, 2}, {5, 2, 1, 2}, {1, 2, 1, 2}}));
  // Two sub-paths are not joined to each other.
  EXPECT_TRUE(same(segments(path_line_to(path_move_to(path_line_to(path_move_to({}, A), B), C), A)),
                   {{1, 2, 5, 2}, {5, 9, 1, 2}}));
  // A sub-path with no points produces no segments rather than a dot.
  LinePath empty_sub;
  empty_sub.subpaths.push_back({});
  EXPECT_TRUE(same(segments(empty_sub), {}));
}

// A push goes to the layer current at the time of the push, so changing list.layer later does not
// move earlier records.
TEST(DrawList, PushesGoToTheCurrentLayer) {
  DrawList list = new_draw_list();
  list.layer = 1;
  push_rect(list, sample_rect());
  push_icon(list, {});
  list.layer = 2;
  push_image(list, 0, {});
  EXPECT_EQ(list.layers[1].rects.size(), 1u);
  EXPECT_EQ(list.layers[1].icons.size(), 1u);
  EXPECT_EQ(list.layers[2].images.size(), 1u);
  EXPECT_TRUE(list.layers[0].rects.empty());
}

}  // namespace
}  // namespace orvl
