// The scale factor X11 gives: Xft.dpi in the resource text.
#include <gtest/gtest.h>

#include "orvl/platform/window/pointer.hpp"

namespace orvl::window {
namespace {

TEST(ScaleFactorTest, XftDpiFromResourceText) {
  struct Case {
    const char* text;
    double scale;
  } cases[] = {
      {"Xft.dpi:\t144\n", 1.5},
      {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0},
      {"Xft*dpi: 120\n", 1.25},
      {"*dpi: 96\n", 1.0},
      {"Xcursor.size: 24\n", 1.0},  // absent
      {"Xft.dpi: zero\n", 1.0},
      {"Xft.dpi: -96\n", 1.0},
      {"", 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(scale_factor_from_resources(c.text), c.scale) << c.text;
  EXPECT_DOUBLE_EQ(scale_factor_from_resources(nullptr), 1.0);
}

}  // namespace
}  // namespace orvl::window
