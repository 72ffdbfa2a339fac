#include "orvl/platform/winsys/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace orvl::winsys {
namespace {

struct PointCase {
  int32_t x, y;
  bool inside;
};

void expect_points(const Region& r, std::initializer_list<PointCase> cases) {
  for (const PointCase& c : cases)
    EXPECT_EQ(r.contains(c.x, c.y), c.inside) << "pixel (" << c.x << ", " << c.y << ")";
}

TEST(RegionTest, RoundRectEdgesAndCornerArcs) {
  // The shape a 240 x 538 window gets with 20-pixel corners: starts one pixel in from the top and left.
  const Region r = Region::round_rect(1, 1, 240, 538, 40, 40);
  expect_points(r, {
                       {0, 100, false}, {1, 100, true}, {239, 100, true}, {240, 100, false},   // left/right
                       {100, 0, false}, {100, 1, true}, {100, 537, true}, {100, 538, false},  // top/bottom
                       {1, 1, false},                                                       // cut corner
                       {21, 1, true},    // on top of the arc's centre column: dy 19.5 of 20
                       {7, 7, true},     // 13.5 / 20 both ways: 0.91 of the radius squared
                       {6, 6, false},    // 14.5 / 20 both ways: 1.05
                       {233, 531, true}, {234, 532, false},  // the same two pixels mirrored bottom-right
                       {233, 6, true}, {234, 6, false},      // top-right
                       {7, 531, true}, {6, 532, false},      // bottom-left
                   });
}

TEST(RegionTest, EllipseHolesAPixelWhenItsCentreIsInside) {
  const Region e = Region::ellipse(111, 11, 128, 28);  // centre (119.5, 19.5), radius 8.5
  expect_points(e, {
                       {119, 19, true},
                       {111, 19, true}, {110, 19, false},  // 8 from the centre in, 9 out
                       {127, 19, true}, {128, 19, false},
                       {119, 11, true}, {119, 10, false},
                       {119, 27, true}, {119, 28, false},
                       {111, 11, false}, {113, 13, true},  // diagonal: 8 and 6 from the centre both ways
                   });
}

TEST(RegionTest, SubtractCutsTheHoleOutOfTheShape) {
  const Region shape = Region::round_rect(1, 1, 240, 538, 40, 40).subtract(Region::ellipse(111, 11, 128, 28));
  expect_points(shape, {{119, 19, false}, {111, 19, false}, {110, 19, true}, {128, 19, true},
                        {111, 11, true}, {119, 10, true}, {119, 28, true}, {1, 1, false}, {120, 300, true}});
  // Rows through the hole hold two spans, split exactly at the hole.
  ASSERT_EQ(shape.row(19).size(), 2u);
  EXPECT_EQ(shape.row(19)[0], (Span{1, 111}));
  EXPECT_EQ(shape.row(19)[1], (Span{128, 240}));
}

// The spans must agree with the plain definition (a pixel is in when its centre is) for every pixel, over
// sizes where the arcs meet, overlap the whole side, or are degenerate.
TEST(RegionTest, RoundRectMatchesCentreRuleEverywhere) {
  for (auto [w, h, ew, eh] : {std::tuple{40, 30, 8, 8}, {41, 31, 9, 15}, {10, 10, 100, 100}, {12, 7, 12, 7},
                              {25, 60, 0, 0}, {3, 3, 2, 2}}) {
    const Region r = Region::round_rect(5, 7, 5 + w, 7 + h, ew, eh);
    const double rx = std::min(ew, w) / 2.0, ry = std::min(eh, h) / 2.0;
    for (int py = 0; py < h + 14; ++py)
      for (int px = 0; px < w + 10; ++px) {
        const double cx = px + 0.5, cy = py + 0.5;
        bool in = cx >= 5 && cx < 5 + w && cy >= 7 && cy < 7 + h;
        if (in && rx > 0 && ry > 0) {
          const double kx = cx < 5 + rx ? 5 + rx : (cx > 5 + w - rx ? 5 + w - rx : cx);
          const double ky = cy < 7 + ry ? 7 + ry : (cy > 7 + h - ry ? 7 + h - ry : cy);
          const double dx = (cx - kx) / rx, dy = (cy - ky) / ry;
          in = dx * dx + dy * dy <= 1.0;
        }
        ASSERT_EQ(r.contains(px, py), in) << w << "x" << h << " e" << ew << "x" << eh << " at " << px << "," << py;
      }
  }
}

TEST(RegionTest, RectanglesAreBandedAndCoverExactlyThePixels) {
  const Region square = Region::rectangle(0, 0, 4, 3);
  EXPECT_EQ(square.rectangles(), (std::vector<RegionRect>{{0, 0, 4, 3}}));

  const Region holed = square.subtract(Region::rectangle(1, 1, 3, 2));
  EXPECT_EQ(holed.rectangles(), (std::vector<RegionRect>{{0, 0, 4, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}, {0, 2, 4, 1}}));

  const Region shape = Region::round_rect(1, 1, 240, 538, 40, 40).subtract(Region::ellipse(111, 11, 128, 28));
  long area = 0;
  int32_t last_y = -1;
  for (const RegionRect& r : shape.rectangles()) {
    EXPECT_GE(r.y, last_y);
    last_y = r.y;
    area += static_cast<long>(r.width) * r.height;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) ASSERT_TRUE(shape.contains(x, y));
  }
  long count = 0;
  for (int y = 0; y < 540; ++y)
    for (int x = 0; x < 242; ++x) count += shape.contains(x, y) ? 1 : 0;
  EXPECT_EQ(area, count);
  // Far fewer rectangles than rows: the straight middle is one band.
  EXPECT_LT(shape.rectangles().size(), 120u);
}

TEST(RegionTest, DegenerateAndSwappedEdges) {
  EXPECT_TRUE(Region::rectangle(3, 3, 3, 9).empty());
  EXPECT_TRUE(Region::ellipse(0, 0, 0, 0).empty());
  EXPECT_TRUE(Region::round_rect(5, 5, 5, 5, 8, 8).empty());
  EXPECT_EQ(Region::rectangle(4, 3, 0, 0).rectangles(), Region::rectangle(0, 0, 4, 3).rectangles());
  EXPECT_EQ(Region::ellipse(128, 28, 111, 11).rectangles(), Region::ellipse(111, 11, 128, 28).rectangles());
  // Subtracting everything leaves nothing; subtracting nothing leaves the shape.
  EXPECT_TRUE(Region::rectangle(0, 0, 5, 5).subtract(Region::rectangle(-1, -1, 9, 9)).empty());
  EXPECT_EQ(Region::rectangle(0, 0, 5, 5).subtract(Region{}).rectangles(), Region::rectangle(0, 0, 5, 5).rectangles());
}

}  // namespace
}  // namespace orvl::winsys
