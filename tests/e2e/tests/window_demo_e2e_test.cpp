// The harness itself on the smallest real program with a window: real pointer events drag a borderless
// window by its top band, the screenshot shows what it drew, and a close request from outside ends it.
#include <gtest/gtest.h>
#include <signal.h>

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

  // The pointer moves on before the program has read the press (as a quick hand does on a busy machine:
  // here the program is held still meanwhile); the window must still move by how far the pointer went from
  // the press. Only motions after the window manager took the pointer move it, so the pointer keeps
  // stirring by a pixel at its end point until the window has come along, and then comes to rest there.
  ASSERT_EQ(::kill(demo->pid(), SIGSTOP), 0);
  desktop->press(before->x + 100, before->y + 20);
  desktop->move_pointer(before->x + 160, before->y + 90);
  ASSERT_EQ(::kill(demo->pid(), SIGCONT), 0);
  std::optional<ScreenRect> after;
  int stir = 0;
  EXPECT_TRUE(wait_until([&] {
    desktop->move_pointer(before->x + 200, before->y + 120 + (stir ^= 1));
    after = desktop->screen_rect(window);
    return after && after->x == before->x + 100 && after->y - before->y >= 100 && after->y - before->y <= 101;
  }, 10s)) << "the window is at " << (after ? after->x : -1) << ", " << (after ? after->y : -1) << ", was at "
           << before->x << ", " << before->y;
  desktop->move_pointer(before->x + 200, before->y + 120);
  desktop->release();
  EXPECT_TRUE(wait_until([&] { return (after = desktop->screen_rect(window)) && after->y == before->y + 100; }, 10s));
  EXPECT_EQ(after ? after->x : -1, before->x + 100);

  desktop->request_close(window);
  // It ends, and cleanly: the loop's wake-up message may reach the window after it is gone, which must not
  // turn into an X error that ends the process with code 1.
  std::optional<platform::ExitStatus> status;
  EXPECT_TRUE(wait_until([&] { return (status = demo->try_wait()).has_value(); }, 10s));
  EXPECT_TRUE(status && status->success()) << "the demo ended with an error";
}

}  // namespace
}  // namespace orvl::e2e
