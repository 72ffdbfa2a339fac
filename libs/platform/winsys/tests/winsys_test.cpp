// The window calls against a real X server with a window manager: finding, re-parenting out of a frame,
// placing, shaping, activating, and windows that vanish under the caller.
// gtest first: Xlib's macros (None, Status, ...) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "orvl/platform/winsys/winsys.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "orvl/testing/xserver.hpp"

namespace orvl::winsys {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

class WinsysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = orvl::testing::XServer::start({.window_manager = true}).release();
    ASSERT_NE(server_, nullptr);
    display_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  static void TearDownTestSuite() {
    if (display_ != nullptr) XCloseDisplay(display_);
    close_thread_connection();
    delete server_;
  }

  // A top-level window of "another program" (our own test connection), mapped and managed.
  Window make_window(const std::string& title, int w = 200, int h = 120, bool map = true) {
    Window win = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, 0x336699);
    XStoreName(display_, win, title.c_str());
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, win, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    unsigned long pid = 4242;
    XChangeProperty(display_, win, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    if (map) XMapWindow(display_, win);
    XSync(display_, False);
    if (map) {
      EXPECT_TRUE(eventually([&] { return is_window_visible(win); }));
    }
    return win;
  }

  void destroy(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }

  static orvl::testing::XServer* server_;
  static Display* display_;
};

orvl::testing::XServer* WinsysTest::server_ = nullptr;
Display* WinsysTest::display_ = nullptr;

TEST_F(WinsysTest, FindsManagedWindowsByExactTitleOnly) {
  const Window a = make_window("ORVL");
  const Window b = make_window("ORVL_SCRCPY");
  // openbox has put both into frames; the clients are still what is found.
  EXPECT_NE(window_parent(a), root_window());
  EXPECT_EQ(find_window("ORVL"), a);
  EXPECT_EQ(find_window("ORVL_SCRCPY"), b);
  EXPECT_EQ(find_window("orvl"), 0u);
  EXPECT_EQ(find_window("ORV"), 0u);
  EXPECT_EQ(window_title(a), "ORVL");
  EXPECT_EQ(window_pid(a), 4242u);
  destroy(a);
  destroy(b);
  EXPECT_EQ(find_window("ORVL"), 0u);
}

TEST_F(WinsysTest, VisibilityFollowsMapping) {
  const Window w = make_window("visibility");
  EXPECT_TRUE(is_window(w));
  EXPECT_TRUE(is_window_visible(w));
  EXPECT_TRUE(get_window_long(w, kGwlStyle) & kWsVisible);
  EXPECT_TRUE(get_window_long(w, kGwlStyle) & kWsCaption);
  XUnmapWindow(display_, w);
  XSync(display_, False);
  EXPECT_TRUE(eventually([&] { return !is_window_visible(w); }));
  EXPECT_FALSE(get_window_long(w, kGwlStyle) & kWsVisible);
  // An unmapped window is still found by its title, as a hidden top-level window is.
  EXPECT_TRUE(is_window(w));
  destroy(w);
  EXPECT_FALSE(is_window(w));
  EXPECT_FALSE(is_window_visible(w));
}

TEST_F(WinsysTest, EmbedsAManagedWindowIntoAnotherClient) {
  const Window host = make_window("host", 600, 400);
  const Window guest = make_window("guest", 240, 538);
  set_window_long(guest, kGwlExStyle, get_window_long(guest, kGwlExStyle) | kWsExToolWindow);
  EXPECT_EQ(get_window_long(guest, kGwlExStyle) & kWsExToolWindow, kWsExToolWindow);
  ASSERT_TRUE(set_parent(guest, host));
  set_window_long(guest, kGwlStyle, kWsChild | kWsVisible | kWsClipSiblings);
  ASSERT_TRUE(set_window_pos(guest, 0, 30, 40, 200, 300, kSwpShowWindow | kSwpFrameChanged | kSwpNoActivate));
  // The window manager lets go of it and does not pull it back.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(window_parent(guest), host);
  EXPECT_TRUE(is_window_visible(guest));
  EXPECT_EQ(window_geometry(guest), (Geometry{30, 40, 200, 300}));
  EXPECT_TRUE(get_window_long(guest, kGwlStyle) & kWsChild);
  // A child of another client is no longer a top-level window.
  EXPECT_EQ(find_window("guest"), 0u);
  EXPECT_EQ(find_window("host"), host);

  // Hiding moves it to the corner at the smallest size X allows.
  ASSERT_TRUE(set_window_pos(guest, 0, 0, 0, 0, 0, kSwpHideWindow | kSwpNoActivate));
  EXPECT_FALSE(is_window_visible(guest));
  EXPECT_EQ(window_geometry(guest), (Geometry{0, 0, 1, 1}));
  destroy(host);
  EXPECT_FALSE(is_window(guest));  // destroyed with its new parent
}

TEST_F(WinsysTest, RegionReachesTheServerAsGiven) {
  const Window w = make_window("shaped", 240, 538);
  const Region shape = Region::round_rect(1, 1, 240, 538, 40, 40).subtract(Region::ellipse(111, 11, 128, 28));
  ASSERT_TRUE(set_window_region(w, &shape));
  auto rects = window_region(w);
  ASSERT_TRUE(rects.has_value());
  EXPECT_EQ(*rects, shape.rectangles());
  ASSERT_TRUE(set_window_region(w, nullptr));
  EXPECT_FALSE(window_region(w).has_value());
  destroy(w);
}

TEST_F(WinsysTest, ActivatesAndRestoresThroughTheWindowManager) {
  const Window a = make_window("first");
  const Window b = make_window("second");
  auto active = [&]() -> Window {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Window w = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                           0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        n == 1)
      w = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return w;
  };
  ASSERT_TRUE(set_foreground_window(a));
  EXPECT_TRUE(eventually([&] { return active() == a; }));
  ASSERT_TRUE(set_foreground_window(b));
  EXPECT_TRUE(eventually([&] { return active() == b; }));

  XIconifyWindow(display_, a, DefaultScreen(display_));
  XSync(display_, False);
  ASSERT_TRUE(eventually([&] { return !is_window_visible(a); }));
  ASSERT_TRUE(restore_window(a));
  EXPECT_TRUE(eventually([&] { return is_window_visible(a); }));
  destroy(a);
  destroy(b);
}

TEST_F(WinsysTest, CallsOnVanishedWindowsFailQuietly) {
  const Window w = make_window("gone");
  destroy(w);
  const Region r = Region::rectangle(0, 0, 10, 10);
  EXPECT_FALSE(is_window(w));
  EXPECT_FALSE(is_window_visible(w));
  EXPECT_FALSE(window_title(w).has_value());
  EXPECT_FALSE(window_pid(w).has_value());
  EXPECT_FALSE(window_geometry(w).has_value());
  EXPECT_EQ(get_window_long(w, kGwlStyle), 0u);
  EXPECT_EQ(set_window_long(w, kGwlStyle, kWsVisible), 0u);
  EXPECT_FALSE(set_parent(w, root_window()));
  EXPECT_FALSE(set_window_pos(w, 0, 1, 2, 3, 4, kSwpShowWindow));
  EXPECT_FALSE(set_window_region(w, &r));
  EXPECT_FALSE(restore_window(w));
  EXPECT_FALSE(set_foreground_window(w));
  // The connection is still good afterwards.
  const Window alive = make_window("alive");
  EXPECT_EQ(find_window("alive"), alive);
  destroy(alive);
}

// Two threads hammer windows that keep disappearing; each has its own connection, and errors on one
// thread are never charged to the other.
TEST_F(WinsysTest, ThreadsUseTheirOwnConnections) {
  const Window stable = make_window("stable");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread prober([&] {
    while (!done) {
      if (!is_window(stable)) ++wrong;
      if (find_window("stable") != stable) ++wrong;
    }
  });
  for (int i = 0; i < 30; ++i) {
    const Window v = make_window("flicker", 50, 50, false);
    std::thread other([v] { set_window_pos(v, 0, 1, 1, 5, 5, 0); });
    destroy(v);
    other.join();
    EXPECT_FALSE(set_window_pos(v, 0, 1, 1, 5, 5, 0));
  }
  done = true;
  prober.join();
  EXPECT_EQ(wrong.load(), 0);
  destroy(stable);
}

}  // namespace
}  // namespace orvl::winsys
