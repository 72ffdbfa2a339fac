// Centring the standalone wizard on its monitor, in physical pixels.
#include <gtest/gtest.h>

#include "main/centre.hpp"

namespace orvl::main {
namespace {

struct CentreCase {
  window::MonitorInfo monitor;
  window::PhysicalSize outer;
  window::PhysicalPosition expected;
};

class CentreTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreTest, Centres) {
  const CentreCase& c = GetParam();
  EXPECT_EQ(centred_position(c.monitor, c.outer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, CentreTest,
    ::testing::Values(
        // 1920 - 540 = 1380 -> 690; 1080 - 420 = 660 -> 330.
        CentreCase{{{0, 0}, {1920, 1080}}, {540, 420}, {690, 330}},
        // Odd remainders round toward zero: 1281 - 540 = 741 -> 370.
        CentreCase{{{0, 0}, {1281, 801}}, {540, 420}, {370, 190}},
        // A second monitor to the right of and above the first: its own origin is added.
        CentreCase{{{1920, -200}, {2560, 1440}}, {810, 630}, {1920 + 875, -200 + 405}},
        // A monitor to the left (negative origin).
        CentreCase{{{-1280, 0}, {1280, 1024}}, {540, 420}, {-1280 + 370, 302}},
        // A window larger than the monitor on one axis keeps to the monitor's edge on that axis.
        CentreCase{{{100, 50}, {500, 800}}, {540, 420}, {100, 50 + 190}},
        CentreCase{{{0, 0}, {640, 480}}, {4000, 3000}, {0, 0}},
        // Sizes near the unsigned limit neither wrap nor overflow.
        CentreCase{{{0, 0}, {4294967295u, 1000}}, {1, 1000}, {2147483647, 0}}));

}  // namespace
}  // namespace orvl::main
