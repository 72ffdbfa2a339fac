#include <orvl_gpu/render/frame_plan.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace orvl {
namespace {

RectIn rect_at(float x) {
  RectIn r;
  r.rect = {x, 0, 10, 10};
  r.bounds = kNoClip;
  return r;
}

IconIn quad_at(float x) {
  IconIn q;
  q.rect = {x, 0, 4, 4};
  return q;
}

TEST(GatherInstances, LayersAreContiguousPerKind) {
  DrawList list = new_draw_list();
  list.layers[0].rects = {rect_at(0), rect_at(1)};
  list.layers[2].rects = {rect_at(2)};
  list.layers[1].icons = {quad_at(5)};
  list.layers[1].images = {{quad_at(7), 3}, {quad_at(8), 0}};
  list.layers[2].images = {{quad_at(9), 1}};
  list.layers[0].paths.resize(4);

  FrameScratch s;
  s.rects.resize(50);  // a previous frame's leftovers must go
  FrameRanges r;
  gather_instances(list, s, r);

  EXPECT_FALSE(r.blur);
  EXPECT_EQ(r.scene_layers, 2u);
  ASSERT_EQ(s.rects.size(), 3u);
  EXPECT_EQ(s.rects[2].rect.x, 2);
  EXPECT_EQ(r.at(InstanceKind::Rects, 0), (InstanceRange{0, 2}));
  EXPECT_EQ(r.at(InstanceKind::Rects, 1), (InstanceRange{2, 2}));
  EXPECT_EQ(r.at(InstanceKind::Rects, 2), (InstanceRange{2, 3}));
  EXPECT_EQ(r.at(InstanceKind::Paths, 0), (InstanceRange{0, 4}));
  EXPECT_EQ(r.at(InstanceKind::Paths, 2), (InstanceRange{4, 4}));
  EXPECT_EQ(r.at(InstanceKind::Icons, 1), (InstanceRange{0, 1}));
  ASSERT_EQ(s.images.size(), 3u);
  EXPECT_EQ(s.images[0].rect.x, 7);
  EXPECT_EQ(s.images[2].rect.x, 9);
  EXPECT_EQ(r.at(InstanceKind::Images, 1), (InstanceRange{0, 2}));
  EXPECT_EQ(r.at(InstanceKind::Images, 2), (InstanceRange{2, 3}));
  // Pair numbers: kind x the layer count + layer.
  EXPECT_EQ(r.ranges[static_cast<std::size_t>(InstanceKind::Images) * kLayerCount + 2], (InstanceRange{2, 3}));
}

TEST(GatherInstances, FirstBlurredLayerDecidesTheScene) {
  struct Case {
    bool blur1, blur2;
    bool blur;
    uint64_t scene;
  };
  const Case cases[] = {{false, false, false, 2}, {false, true, true, 2}, {true, false, true, 1}, {true, true, true, 1}};
  for (const Case& c : cases) {
    DrawList list = new_draw_list();
    if (c.blur1) list.layers[1].blurs.push_back(rect_at(0));
    if (c.blur2) list.layers[2].blurs.push_back(rect_at(0));
    FrameScratch s;
    FrameRanges r;
    r.blur = true;  // stale values from the frame before
    r.scene_layers = 0;
    gather_instances(list, s, r);
    EXPECT_EQ(r.blur, c.blur) << c.blur1 << c.blur2;
    EXPECT_EQ(r.scene_layers, c.scene) << c.blur1 << c.blur2;
  }
}

TEST(BufferGrowth, NextPowerOfTwoAndNeverShrinks) {
  struct Case {
    uint64_t capacity, bytes, expect;
  };
  const Case cases[] = {
      {4096, 1000 * 112, 131072},  // 1000 rects
      {4096, 37 * 112, 8192},      // 37 rects: 4144 bytes
      {4096, 36 * 112, 4096},      // 4032 bytes fit
      {4096, 4096, 4096},
      {4096, 0, 4096},
      {131072, 80, 131072},        // a grown buffer stays grown
      {4096, 4097, 8192},
  };
  for (const Case& c : cases) EXPECT_EQ(grown_capacity(c.capacity, c.bytes), c.expect) << c.bytes;
}

TEST(BlurTargets, SizesForOddAndTinySurfaces) {
  struct Case {
    uint32_t w, h;
    BlurTargetSizes expect;
  };
  const Case cases[] = {
      {801, 601, {{801, 601}, {400, 300}, {200, 150}, {400, 300}}},
      {3, 3, {{3, 3}, {1, 1}, {1, 1}, {1, 1}}},
      {0, 0, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {1080, 1, {{1080, 1}, {540, 1}, {270, 1}, {540, 1}}},
      {7, 5, {{7, 5}, {3, 2}, {1, 1}, {3, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(blur_target_sizes(c.w, c.h), c.expect) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace orvl

namespace orvl {
namespace {

RectIn window(Rect box, Bounds clip = kNoClip) {
  RectIn r;
  r.rect = box;
  r.fill = {1, 1, 1, 1};
  r.bounds = clip;
  return r;
}

// Which parts of the blur targets the windows need: each pass's rectangle holds every pixel the next one
// reads from it, rectangles that overlap become one, and windows off the surface need nothing.
TEST(BlurScissors, CoverWhatTheWindowsReadThroughTheChain) {
  const BlurTargetSizes sizes = blur_target_sizes(801, 601);  // half and result 400 x 300, quarter 200 x 150
  struct Case {
    const char* name;
    std::vector<RectIn> windows;
    std::vector<PixelRect> result, quarter, half;
  };
  const Case cases[] = {
      // The quad reaches 99..201 x 99..151; at half size with two pixels more: 47..103 x 47..78; the
      // upsample reads two quarter texels around (19..56 x 19..43), the downsample one half texel (35..115).
      {"one_window", {window({100, 100, 100, 50})}, {{47, 47, 103, 78}}, {{19, 19, 56, 43}}, {{35, 35, 115, 89}}},
      {"off_the_surface", {window({900, 10, 50, 50}), window({10, -80, 50, 40})}, {}, {}, {}},
      {"clipped_to_its_bounds", {window({100, 100, 100, 50}, {0, 0, 120, 601})}, {{47, 47, 63, 78}}, {{19, 19, 36, 43}}, {{35, 35, 75, 89}}},
      {"overlapping_ones_merge", {window({100, 100, 100, 50}), window({150, 110, 100, 50})}, {{47, 47, 128, 83}}, {{19, 19, 68, 46}}, {{35, 35, 139, 95}}},
      {"far_apart_ones_stay_apart", {window({0, 0, 801, 40}), window({300, 400, 100, 100})},
       {{0, 0, 400, 23}, {147, 197, 203, 253}}, {{0, 0, 200, 16}, {69, 94, 106, 131}}, {{0, 0, 400, 35}, {135, 185, 215, 265}}},
      {"not_finite", {window({std::nanf(""), 0, 10, 10})}, {{0, 0, 400, 300}}, {{0, 0, 200, 150}}, {{0, 0, 400, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlurScissors s = blur_scissors(c.windows, sizes);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.quarter, c.quarter);
    EXPECT_EQ(s.half, c.half);
  }
}

}  // namespace
}  // namespace orvl
