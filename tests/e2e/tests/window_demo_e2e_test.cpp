// The harness itself on the smallest real program with a window: real pointer events drag a borderless
// window by its top band, the screenshot shows what it drew, and a close request from outside ends it.
#include <gtest/gtest.h>

#include "demo_world.hpp"
#include "desktop.hpp"
#include "reference.hpp"
#include "wait.hpp"

namespace orvl::e2e {
namespace {
using namespace std::chrono_literals;

TEST(WindowDemoE2e, DraggedByItsBandShownAndClosedFromOutside) {
  auto desktop = Desktop::start({});
  ASSERT_TRUE(desktop) << "no X server with openbox";
  DemoWorld world({.launcher_installed = false});
  ASSERT_EQ(world.error(), "");
  auto demo = world.start(ORVL_WINDOW_DEMO, {"--borderless"});
  ASSERT_TRUE(demo);

  const WindowHandle window = desktop->wait_for_window("ORVL window demo", 20s);
  ASSERT_NE(window, 0u);
  std::optional<ScreenRect> before;
  // Dragging asks the window manager to move the window, so it has to be managed (framed) first.
  ASSERT_TRUE(wait_until([&] { return winsys::window_parent(window) != winsys::root_window(); }, 10s));
  ASSERT_TRUE(wait_until([&] { return (before = desktop->screen_rect(window)) && before->width == 640; }, 10s));

  // The window clears itself to one dark colour: the middle of the screenshot shows it.
  image::Rgba8Image shot;
  ASSERT_TRUE(wait_until([&] {
    shot = desktop->screenshot();
    const auto c = average_colour(shot, {before->centre_x() - 20, before->centre_y() - 20, 40, 40});
    return std::abs(c.r - 0x1b) < 3 && std::abs(c.g - 0x1d) < 3 && std::abs(c.b - 0x24) < 3;
  }, 10s)) << desktop->last_screenshot_file();

  desktop->press(before->x + 100, before->y + 20);
  desktop->move_pointer(before->x + 160, before->y + 90);
  desktop->move_pointer(before->x + 200, before->y + 120);
  desktop->release();
  std::optional<ScreenRect> after;
  EXPECT_TRUE(wait_until([&] { return (after = desktop->screen_rect(window)) && after->x == before->x + 100; }, 10s))
      << "the window is at " << (after ? after->x : -1) << ", was at " << before->x;
  EXPECT_EQ(after ? after->y : -1, before->y + 100);

  desktop->request_close(window);
  // It ends, and cleanly: the loop's wake-up message may reach the window after it is gone, which must not
  // turn into an X error that ends the process with code 1.
  std::optional<platform::ExitStatus> status;
  EXPECT_TRUE(wait_until([&] { return (status = demo->try_wait()).has_value(); }, 10s));
  EXPECT_TRUE(status && status->success()) << "the demo ended with an error";
}

}  // namespace
}  // namespace orvl::e2e
