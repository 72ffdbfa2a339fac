/*
 * Tests the float rasterizer, which fills contours into a RasterCanvas of per-pixel RGBA floats
 * with a given colour and fill rule; canvas_to_rgba8 then turns that canvas into an 8-bit image.
 * Tests read coverage either straight from the float pixels, with index 3 as alpha, or from the
 * converted bytes. They check rounding, 16 vertical samples per row, the even-odd and nonzero
 * rules, clipping at the edges, compositing of repeated fills, degenerate and NaN input, and the
 * conversion's clamping. rounded_rect_outline is checked both as geometry and by the area it
 * fills.
 */
#include <orvl_gpu/raster/canvas.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace orvl::raster {
namespace {

// Corners run top-left, top-right, bottom-right, bottom-left with y growing down, so every box has
// the same winding direction.
Contour box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};

uint8_t alpha_at(const image::Rgba8Image& img, uint32_t x, uint32_t y) {
  // Alpha is byte 3 of the 4-byte pixel at row-major index y * width + x.
  return img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3];
}

TEST(RasterFill, FullSquareIsOpaqueWhite) {
  RasterCanvas c = new_canvas(2, 2);
  const Contour shape = box(0, 0, 2, 2);
  fill_contours(c, {&shape, 1}, kWhite, false);
  const image::Rgba8Image img = canvas_to_rgba8(std::move(c));
  ASSERT_EQ(img.pixels.size(), 16u);
  for (uint8_t b : img.pixels) EXPECT_EQ(b, 255);
}

TEST(RasterFill, HalfCoveredColumnRoundsAwayFromZero) {
  RasterCanvas c = new_canvas(3, 2);
  const Contour shape = box(0.5f, 0, 3, 2);
  fill_contours(c, {&shape, 1}, kBlack, false);
  const image::Rgba8Image img = canvas_to_rgba8(std::move(c));
  for (uint32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(alpha_at(img, 0, y), 128);  // 127.5 rounds up
    EXPECT_EQ(alpha_at(img, 1, y), 255);
    EXPECT_EQ(alpha_at(img, 2, y), 255);
  }
}

TEST(RasterFill, VerticalCoverageIsSampledSixteenTimes) {
  // An edge at y = 0.25 leaves 4 of the 16 sample lines of row 0 outside.
  RasterCanvas c = new_canvas(1, 1);
  const Contour shape = box(0, 0.25f, 1, 1);
  fill_contours(c, {&shape, 1}, kWhite, false);
  // 12 of 16 sample lines inside gives 0.75 in the float canvas, read before any rounding.
  EXPECT_FLOAT_EQ(c.pixels[0][3], 0.75f);
}

struct RingCase {
  const char* name;
  bool even_odd;
  bool inner_reversed;
  bool hole;  // whether the centre stays empty
};

class RasterRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(RasterRing, ConcentricOutlinesInOneCall) {
  const RingCase& tc = GetParam();
  RasterCanvas c = new_canvas(40, 40);
  Contour inner = rounded_rect_outline(10, 10, 20, 20, 4);
  // Reversing flips the inner winding. Under nonzero, the same direction gives winding 2 at the
  // centre, which is filled, while opposite directions cancel to 0, a hole; even-odd sees two
  // crossings either way.
  if (tc.inner_reversed) std::reverse(inner.begin(), inner.end());
  const Contour both[2] = {rounded_rect_outline(2, 2, 36, 36, 8), inner};
  fill_contours(c, both, kWhite, tc.even_odd);
  const image::Rgba8Image img = canvas_to_rgba8(std::move(c));
  EXPECT_EQ(alpha_at(img, 5, 20), 255);  // in the band
  EXPECT_EQ(alpha_at(img, 20, 20), tc.hole ? 0 : 255);
  EXPECT_EQ(alpha_at(img, 0, 0), 0);  // outside the outer rounded corner
}

INSTANTIATE_TEST_SUITE_P(Rules, RasterRing,
                         ::testing::Values(RingCase{"EvenOdd", true, false, true},
                                           RingCase{"NonZeroSameDirection", false, false, false},
                                           RingCase{"NonZeroOpposite", false, true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RasterFill, GeometryOutsideIsClippedNotWrapped) {
  RasterCanvas c = new_canvas(4, 3);
  // Extends past the right, top and bottom edges; the next row's first pixel must stay empty.
  const Contour wide = box(2.5f, -5, 100, 1);
  const Contour right = box(10, 0, 20, 3);  // wholly right of the canvas
  const Contour shapes[2] = {wide, right};
  // Filled in separate calls, so each contour is clipped on its own.
  fill_contours(c, {&shapes[0], 1}, kWhite, false);
  fill_contours(c, {&shapes[1], 1}, kWhite, false);
  const image::Rgba8Image img = canvas_to_rgba8(std::move(c));
  // Column 2 is half covered, from x = 2.5; row 0 is fully covered vertically because the box
  // spans y = -5 to 1.
  EXPECT_EQ(alpha_at(img, 2, 0), 128);
  EXPECT_EQ(alpha_at(img, 3, 0), 255);
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(alpha_at(img, x, 1), 0) << x;
    EXPECT_EQ(alpha_at(img, x, 2), 0) << x;
  }
  // Coverage past the right edge must not spill into the start of any row.
  EXPECT_EQ(alpha_at(img, 0, 0), 0);
}

TEST(RasterFill, HalfTransparentFillsCompose) {
  RasterCanvas c = new_canvas(1, 1);
  const Contour shape = box(0, 0, 1, 1);
  const Rgba half{1, 0, 0, 0.5f};
  fill_contours(c, {&shape, 1}, half, false);
  fill_contours(c, {&shape, 1}, half, false);
  // Source-over on alpha: 0.5 + 0.5 * (1 - 0.5) = 0.75.
  EXPECT_FLOAT_EQ(c.pixels[0][3], 1 - 0.5f * 0.5f);
  // Red stays 255 because premultiplied red and alpha are both 0.75.
  const image::Rgba8Image img = canvas_to_rgba8(std::move(c));
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0, 0, 191}));  // 0.75 x 255 = 191.25
}

TEST(RasterFill, DegenerateContoursDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Contour cases[] = {
      {},
      {{1, 1}},
      {{0, 2}, {5, 2}, {3, 2}},               // one horizontal line
      {{0, 0}, {nan, 3}, {0, 6}},             // NaN x: would fill to the right edge if kept
      {{nan, nan}, {6, 0}, {6, 6}},           // NaN vertex
      {{-inf, 0}, {6, 3}, {-inf, 6}},         // -inf + inf gives NaN crossings
  };
  for (const Contour& shape : cases) {
    RasterCanvas c = new_canvas(6, 6);
    fill_contours(c, {&shape, 1}, kWhite, false);
    // Every pixel must keep zero alpha.
    for (const CanvasPixel& p : c.pixels) ASSERT_EQ(p[3], 0.0f) << shape.size();
  }
}

TEST(RasterFill, NanContourLeavesTheRestOfTheShapeIntact) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Contour square = box(1, 1, 5, 5);
  const Contour bad = {{2, 0}, {nan, 3}};  // both of its edges touch the NaN point
  RasterCanvas alone = new_canvas(6, 6);
  // Even-odd, as for mixed below, so the two canvases differ only by the NaN contour.
  fill_contours(alone, {&square, 1}, kWhite, true);
  RasterCanvas mixed = new_canvas(6, 6);
  const Contour both[2] = {square, bad};
  fill_contours(mixed, both, kWhite, true);
  // Pixels are compared exactly: the NaN contour must add nothing at all.
  EXPECT_EQ(alone.pixels, mixed.pixels);
}

TEST(RasterFill, ManyCrossingsSortLikeSeparateFills) {
  // 15 disjoint bars give 30 crossings per line, past the insertion-sort limit; the contours are listed
  // right to left so the sort has real work.
  std::vector<Contour> bars;
  for (int i = 14; i >= 0; --i) {
    const auto left = static_cast<float>(i * 4);
    bars.push_back(box(left + 0.3f, 0.5f, left + 2.7f, 7.5f));
  }
  RasterCanvas together = new_canvas(60, 8);
  fill_contours(together, bars, kWhite, false);
  RasterCanvas apart = new_canvas(60, 8);
  for (const Contour& b : bars) fill_contours(apart, {&b, 1}, kWhite, false);
  for (std::size_t i = 0; i < apart.pixels.size(); ++i)
    ASSERT_NEAR(together.pixels[i][3], apart.pixels[i][3], 1e-6) << i;
}

TEST(RasterConvert, ZeroAlphaAndOutOfRangeValues) {
  RasterCanvas c = new_canvas(4, 1);
  c.pixels[0] = {0.7f, 0.2f, 0.9f, 0.0f};                                   // colour without alpha
  // 0.25 / 0.5 = 0.5, and 127.5 rounds up to 128.
  c.pixels[1] = {0.25f, 0.5f, 0.0f, 0.5f};                                  // premultiplied
  // Alpha 1.5 clamps to 255, yet blue 0.5 becomes 85, which is 0.5 / 1.5 * 255: colour is divided
  // by the unclamped alpha and then clamped.
  c.pixels[2] = {2.0f, -1.0f, 0.5f, 1.5f};                                  // clamped
  // NaN red gives 0; 0.1 / 0.2 = 0.5 gives 128, and alpha 0.2 gives 51.
  c.pixels[3] = {std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f, 0.2f};  // NaN channel
  const image::Rgba8Image img = canvas_to_rgba8(std::move(c));
  EXPECT_EQ(img.width, 4u);
  EXPECT_EQ(img.height, 1u);
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 0, 0, 0,          //
                                              128, 255, 0, 128,    //
                                              255, 0, 85, 255,     //
                                              0, 128, 128, 51}));
}

TEST(RasterCanvasSize, EmptyCanvases) {
  // A width of 0 gives no pixels.
  EXPECT_TRUE(new_canvas(0, 5).pixels.empty());
  RasterCanvas c = new_canvas(0, 5);
  const Contour shape = box(0, 0, 3, 3);
  fill_contours(c, {&shape, 1}, kWhite, false);  // must not touch memory
  EXPECT_EQ(canvas_to_rgba8(std::move(c)).pixels.size(), 0u);
  // One CanvasPixel per pixel: 3 x 2 = 6.
  EXPECT_EQ(new_canvas(3, 2).pixels.size(), 6u);
}

TEST(RoundedRectOutline, ShapeAndRadiusLimits) {
  struct Case {
    float w, h, radius, expect_r;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Radius 50 and a NaN radius both end at 10, half the height of 20; -3 becomes 0; a NaN width
  // only has its point count checked.
  const Case cases[] = {{40, 20, 4, 4}, {40, 20, 50, 10}, {40, 20, -3, 0}, {40, 20, nan, 10}, {nan, 20, 4, 0}};
  for (const Case& tc : cases) {
    const Contour o = rounded_rect_outline(10, 5, tc.w, tc.h, tc.radius);
    ASSERT_EQ(o.size(), kRoundedRectPoints);
    if (std::isnan(tc.w)) continue;
    // Starts at the top edge's right end and runs clockwise: the first arc ends on the right edge.
    EXPECT_NEAR(o[0].x, 10 + tc.w - tc.expect_r, 1e-4);
    EXPECT_NEAR(o[0].y, 5, 1e-4);
    // Indices 16, 33 and 50 close the first three corner arcs, 17 points apart.
    EXPECT_NEAR(o[16].x, 10 + tc.w, 1e-4);
    EXPECT_NEAR(o[16].y, 5 + tc.expect_r, 1e-4);
    EXPECT_NEAR(o[33].y, 5 + tc.h, 1e-4);   // end of the bottom-right arc
    EXPECT_NEAR(o[50].x, 10, 1e-4);         // end of the bottom-left arc
    for (const Point& p : o) {
      EXPECT_GE(p.x, 10 - 1e-4);
      EXPECT_LE(p.x, 10 + tc.w + 1e-4);
      EXPECT_GE(p.y, 5 - 1e-4);
      EXPECT_LE(p.y, 5 + tc.h + 1e-4);
    }
  }
}

TEST(RoundedRectOutline, ZeroRadiusRepeatsEachCorner) {
  const Contour o = rounded_rect_outline(1, 2, 3, 4, 0);
  // Top-right, bottom-right, bottom-left and top-left of the box from 1,2 to 4,6, each repeated
  // for 17 points.
  const Point corners[4] = {{4, 2}, {4, 6}, {1, 6}, {1, 2}};
  for (std::size_t i = 0; i < o.size(); ++i) {
    EXPECT_FLOAT_EQ(o[i].x, corners[i / 17].x) << i;
    EXPECT_FLOAT_EQ(o[i].y, corners[i / 17].y) << i;
  }
}

TEST(RoundedRectOutline, FilledAreaMatchesTheShape) {
  RasterCanvas c = new_canvas(64, 48);
  const Contour o = rounded_rect_outline(4, 4, 56, 40, 12);
  fill_contours(c, {&o, 1}, kWhite, false);
  double area = 0;
  for (const CanvasPixel& p : c.pixels) area += p[3];
  // Each corner cuts an r² square down to a quarter circle, losing (4 - pi) r² over all four
  // corners: 2240 - 123.6 ≈ 2116.4.
  const double expected = 56.0 * 40.0 - (4 - std::numbers::pi) * 12.0 * 12.0;
  EXPECT_NEAR(area, expected, 1.0);  // 64-segment arcs lose a fraction of a pixel
}

}  // namespace
}  // namespace orvl::raster
