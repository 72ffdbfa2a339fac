#include "orvl/platform/window/pointer.hpp"

#include <gtest/gtest.h>

namespace orvl::window {
namespace {

constexpr PhysicalSize kSize{100, 80};

int count_left(const std::vector<WindowEvent>& events) {
  int n = 0;
  for (const auto& e : events) n += std::holds_alternative<CursorLeft>(e) ? 1 : 0;
  return n;
}

TEST(PointerTrackerTest, LeavingWhileHeldWaitsForTheRelease) {
  PointerTracker p;
  p.moved(50, 40, kSize);
  p.button(MouseButton::Left, ButtonState::Pressed, kSize);
  EXPECT_TRUE(p.left().empty());  // no "left" while the button holds the pointer
  // Positions outside are still reported as they are.
  auto moved = p.moved(-20, 130, kSize);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(std::get<CursorMoved>(moved[0]).x, -20);
  auto released = p.button(MouseButton::Left, ButtonState::Released, kSize);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(std::get<MouseInput>(released[0]).state, ButtonState::Released);
  EXPECT_EQ(count_left(released), 1);
}

TEST(PointerTrackerTest, TheLeaveAfterAReleaseIsReportedOnce) {
  PointerTracker p;
  p.moved(50, 40, kSize);
  p.button(MouseButton::Left, ButtonState::Pressed, kSize);
  p.left();
  p.moved(400, 30, kSize);
  EXPECT_EQ(count_left(p.button(MouseButton::Left, ButtonState::Released, kSize)), 1);
  EXPECT_EQ(count_left(p.left()), 0);  // the windowing system's own late leave
  // Back in and out again is news again.
  p.moved(10, 10, kSize);
  EXPECT_EQ(count_left(p.left()), 1);
}

TEST(PointerTrackerTest, ReturningBeforeTheReleaseCancelsTheLeave) {
  PointerTracker p;
  p.button(MouseButton::Left, ButtonState::Pressed, kSize);
  p.left();
  p.entered();
  p.moved(10, 10, kSize);
  EXPECT_EQ(count_left(p.button(MouseButton::Left, ButtonState::Released, kSize)), 0);
}

TEST(PointerTrackerTest, LeavingWithoutAButtonIsReportedAtOnce) {
  PointerTracker p;
  p.moved(10, 10, kSize);
  EXPECT_EQ(count_left(p.left()), 1);
  // Other buttons do not hold the pointer.
  p.entered();
  p.button(MouseButton::Right, ButtonState::Pressed, kSize);
  EXPECT_EQ(count_left(p.left()), 1);
}

TEST(PointerTrackerTest, ASecondReleaseIsDropped) {
  // After a caption drag the layer puts a release in; a real one may still come later.
  PointerTracker p;
  p.button(MouseButton::Left, ButtonState::Pressed, kSize);
  EXPECT_EQ(p.button(MouseButton::Left, ButtonState::Released, kSize).size(), 1u);
  EXPECT_FALSE(p.left_held());
  EXPECT_TRUE(p.button(MouseButton::Left, ButtonState::Released, kSize).empty());
  // Right releases pass through whatever the left button does.
  EXPECT_EQ(p.button(MouseButton::Right, ButtonState::Released, kSize).size(), 1u);
}

TEST(IconTest, PixelsMustMatchTheSize) {
  EXPECT_TRUE(Icon::from_rgba(std::vector<uint8_t>(16 * 16 * 4), 16, 16).has_value());
  EXPECT_FALSE(Icon::from_rgba(std::vector<uint8_t>(16 * 16 * 4 - 1), 16, 16).has_value());
  EXPECT_FALSE(Icon::from_rgba({}, 0, 0).has_value());
}

}  // namespace
}  // namespace orvl::window
