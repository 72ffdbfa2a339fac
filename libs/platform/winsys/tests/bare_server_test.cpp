// Finding windows on a display without a window manager: top-level windows are the root's own children,
// and a window inside another one is never top-level, whatever its title.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "orvl/platform/winsys/winsys.hpp"
#include "orvl/testing/xserver.hpp"

namespace orvl::winsys {
namespace {

TEST(BareServerTest, FindsRootChildrenOnly) {
  auto server = orvl::testing::XServer::start();
  ASSERT_NE(server, nullptr);
  Display* d = XOpenDisplay(server->display().c_str());
  ASSERT_NE(d, nullptr);
  const Window outer = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 300, 0, 0, 0);
  const Window inner = XCreateSimpleWindow(d, outer, 10, 10, 50, 50, 0, 0, 0);
  const Window hidden = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 30, 30, 0, 0, 0);
  XStoreName(d, outer, "outer");
  XStoreName(d, inner, "inner");
  XStoreName(d, hidden, "outer");  // same title, never mapped, lower in the stack
  XRaiseWindow(d, outer);
  XMapWindow(d, inner);
  XMapWindow(d, outer);
  XSync(d, False);

  EXPECT_EQ(find_windows("outer"), (std::vector<WindowHandle>{outer, hidden}));
  EXPECT_EQ(find_window("inner"), 0u);
  EXPECT_TRUE(is_window_visible(outer));
  EXPECT_FALSE(is_window_visible(hidden));
  // Without a manager, activating raises the window and focuses it.
  XRaiseWindow(d, hidden);
  XMapWindow(d, hidden);
  XSync(d, False);
  EXPECT_EQ(find_windows("outer").front(), hidden);
  EXPECT_TRUE(set_foreground_window(outer));
  EXPECT_EQ(find_windows("outer").front(), outer);

  XCloseDisplay(d);
  close_thread_connection();
}

}  // namespace
}  // namespace orvl::winsys
