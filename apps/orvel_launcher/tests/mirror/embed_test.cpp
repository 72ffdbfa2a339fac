// The mirror window's shape and placement rules, pixel by pixel where it matters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mirror/embed.hpp"
#include "mirror/mirror.hpp"

namespace orvl::mirror {
namespace {

// Each case pairs a window size with the expected hole as left, top, right, bottom. For 240 by 538
// the hole spans x 111 to 128 and y 11 to 28, a small square at the top centre.
TEST(CameraHoleTest, FractionsOfTheWindowSize) {
  struct Case {
    int32_t w, h;
    CameraHole hole;
  } cases[] = {
      {240, 538, {111, 11, 128, 28}},
      {1080, 2424, {500, 50, 577, 127}},
      {0, 0, {0, 0, 0, 0}},
      {1, 1, {0, 0, 1, 0}},
      {-240, -538, {-111, -11, -128, -28}},  // halves and signs round away from zero
  };
  // The size is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(camera_hole(c.w, c.h), c.hole) << c.w << " x " << c.h;
  // Huge sides saturate instead of wrapping.
  const CameraHole big = camera_hole(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
  // At the int32 maximum only the order is checked: the scaled far edges must still lie right of
  // and below the near ones, which a wrapped product would break.
  EXPECT_GT(big.right, big.left);
  EXPECT_GT(big.bottom, big.top);
}

// The result is twice the radius with a floor of 8: radius 4 gives 8, 5 gives 10, and 0 or a
// negative radius also give 8.
TEST(CornerTest, EllipseSizeIsTwiceTheRadiusAtLeastEight) {
  struct Case {
    int32_t radius, size;
  } cases[] = {{0, 8}, {1, 8}, {4, 8}, {5, 10}, {20, 40}, {-3, 8}};
  for (const Case& c : cases) EXPECT_EQ(corner_ellipse_size(c.radius), c.size) << c.radius;
}

TEST(MirrorRegionTest, PhoneShapePointByPoint) {
  // A 240 by 538 shape with radius 20, so the corners use 40-pixel ellipses.
  const winsys::Region r = mirror_region(240, 538, 20);
  struct Case {
    int32_t x, y;
    bool shown;
  } cases[] = {
      {0, 300, false},   {1, 300, true},    {239, 300, true},  {120, 0, false}, {120, 1, true},
      {120, 537, true},  {1, 1, false},     {6, 6, false},     {7, 7, true},    {234, 532, false},
      {233, 531, true},  {119, 19, false},  // the camera hole's middle
      {111, 19, false},  {110, 19, true},   {127, 19, false},  {128, 19, true}, {119, 10, true},
      {119, 11, false},  {119, 27, false},  {119, 28, true},
  };
  // The cases pin each edge. Column 0 and row 0 are outside, while x 239 and y 537 are inside.
  // (6,6) is cut off by the rounded corner but (7,7) is not. The hole removes x 111 to 127 and y
  // 11 to 27, leaving 110, 128, 10 and 28 just outside it.
  for (const Case& c : cases) EXPECT_EQ(r.contains(c.x, c.y), c.shown) << "(" << c.x << ", " << c.y << ")";
  // A radius below 5 still rounds the corners with 8-pixel ellipses.
  const winsys::Region small = mirror_region(240, 538, 0);
  // An 8-pixel ellipse cuts only the outermost corner pixels: (2,2) and (5,1) are already inside.
  EXPECT_FALSE(small.contains(1, 1));
  EXPECT_TRUE(small.contains(2, 2));
  EXPECT_TRUE(small.contains(5, 1));
}

// A rectangle is placed only when it is visible and both sides exceed 10. A side of exactly 10, or
// a negative width, gives nullopt.
TEST(PlacementTest, SmallOrInvisibleRectanglesHide) {
  struct Case {
    EmbedRect rect;
    bool shown;
  } cases[] = {
      {{0, 0, 240, 538, 20, true}, true},  {{0, 0, 240, 538, 20, false}, false},
      {{0, 0, 10, 538, 20, true}, false},  {{0, 0, 11, 538, 20, true}, true},
      {{0, 0, 240, 10, 20, true}, false},  {{0, 0, 240, 11, 20, true}, true},
      {{5, 5, -240, 538, 20, true}, false},
  };
  for (const Case& c : cases) {
    const auto p = placement_for(c.rect);
    EXPECT_EQ(p.has_value(), c.shown) << c.rect.width << " x " << c.rect.height << " visible " << c.rect.visible;
  }
}

// The title is the fixed prefix followed by the decimal process id, including id 0.
TEST(MirrorTitleTest, CarriesTheProcessId) {
  EXPECT_EQ(mirror_window_title(4711), "ORVL_SCRCPY_EMBED_4711");
  EXPECT_EQ(mirror_window_title(0), "ORVL_SCRCPY_EMBED_0");
}

// A bare file name, as the search path yields it, becomes the program with no working folder and
// no captured output.
TEST(ScrcpyCommandTest, BareNameStartsInTheLaunchersFolder) {
  const auto c = scrcpy_command(ScrcpyLocation{std::filesystem::path(kScrcpyFileName), std::nullopt}, "emulator-5554",
                                "ORVL_SCRCPY_EMBED_1");
  EXPECT_EQ(c.program, std::string(kScrcpyFileName));
  EXPECT_FALSE(c.working_dir.has_value());
  EXPECT_FALSE(c.capture_output);
  // The argument list always has 21 entries, with the serial at index 1, right after --serial.
  ASSERT_EQ(c.args.size(), 21u);
  EXPECT_EQ(c.args[1], "emulator-5554");
  // A serial that looks like an option is still one argument in its place.
  const auto odd = scrcpy_command(ScrcpyLocation{"scrcpy", std::nullopt}, "--no-video; rm -rf /", "T");
  // The serial stays a single element of args at index 1 and the count stays 21, so its text is
  // never split into further arguments.
  EXPECT_EQ(odd.args[0], "--serial");
  EXPECT_EQ(odd.args[1], "--no-video; rm -rf /");
  EXPECT_EQ(odd.args.size(), 21u);
}

}  // namespace
}  // namespace orvl::mirror
