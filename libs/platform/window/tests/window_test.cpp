// The window layer against a real X server with a window manager: what a created window looks like from
// outside, the loop's pacing and redraws, pointer and wheel input, the caption drag and Xft.dpi changes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "orvl/platform/window/window.hpp"
#include "orvl/platform/winsys/winsys.hpp"
#include "orvl/testing/xserver.hpp"

namespace orvl::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records everything and ends the loop when `done` says so or the time is up.
struct Recorder : ApplicationHandler {
  std::vector<WindowEvent> events;
  int waits = 0;
  std::function<void(const WindowEvent&)> on_event;
  std::function<bool()> done;
  Clock::time_point deadline;

  void window_event(ActiveEventLoop&, WindowId, const WindowEvent& e) override {
    events.push_back(e);
    if (on_event) on_event(e);
  }
  void about_to_wait(ActiveEventLoop& loop) override {
    ++waits;
    if ((done && done()) || Clock::now() >= deadline) loop.exit();
    else loop.set_control_flow(ControlFlow::wait_until(Clock::now() + 16ms));
  }
  template <typename T>
  int count() const {
    int n = 0;
    for (const auto& e : events) n += std::holds_alternative<T>(e) ? 1 : 0;
    return n;
  }
  template <typename T>
  const T* last() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (auto* p = std::get_if<T>(&*it)) return p;
    return nullptr;
  }
};

WindowAttributes attrs(const char* title, double w, double h, bool decorations = true) {
  WindowAttributes a;
  a.title = title;
  a.inner_size = {w, h};
  a.decorations = decorations;
  return a;
}

class WindowTest : public ::testing::Test {
 protected:
  using XWindow = ::Window;
  static void SetUpTestSuite() {
    server_ = orvl::testing::XServer::start({.window_manager = true}).release();
    ASSERT_NE(server_, nullptr);
    x_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(x_, nullptr);
  }
  static void TearDownTestSuite() {
    XCloseDisplay(x_);
    winsys::close_thread_connection();
    delete server_;
  }
  void SetUp() override { set_dpi(nullptr); }

  static void set_dpi(const char* dpi) {
    if (dpi == nullptr) {
      XDeleteProperty(x_, DefaultRootWindow(x_), XA_RESOURCE_MANAGER);
    } else {
      const std::string text = std::string("Xft.antialias:\t1\nXft.dpi:\t") + dpi + "\n";
      XChangeProperty(x_, DefaultRootWindow(x_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSync(x_, False);
  }

  static void run_for(EventLoop& loop, Recorder& r, std::chrono::milliseconds limit,
                      std::function<bool()> done = nullptr) {
    r.deadline = Clock::now() + limit;
    r.done = std::move(done);
    ASSERT_TRUE(loop.run(r).has_value());
  }

  static void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
  }

  // A 32-bit property as longs, the way Xlib returns it.
  static std::vector<long> longs(XWindow w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(x_, w, XInternAtom(x_, name, False), 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &n, &after, &data) == Success && data != nullptr && format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data != nullptr) XFree(data);
    return out;
  }

  static orvl::testing::XServer* server_;
  static Display* x_;
};

orvl::testing::XServer* WindowTest::server_ = nullptr;
Display* WindowTest::x_ = nullptr;

TEST_F(WindowTest, CreatedWindowCarriesItsAttributes) {
  set_dpi("144");
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  EXPECT_FALSE(EventLoop::create().has_value());  // one loop per process

  std::vector<uint8_t> rgba(4 * 4 * 4, 0);
  rgba[0] = 0x11, rgba[1] = 0x22, rgba[2] = 0x33, rgba[3] = 0xff;  // first pixel
  WindowAttributes a;
  a.title = "ORVL_LAUNCHER_HOST_1";
  a.inner_size = {540, 420};
  a.min_inner_size = LogicalSize{200, 100};
  a.resizable = false;
  a.decorations = false;
  a.icon = *Icon::from_rgba(rgba, 4, 4);
  auto w = loop->create_window(a);
  ASSERT_TRUE(w.has_value()) << w.error();
  Recorder r;
  run_for(*loop, r, 200ms);

  EXPECT_DOUBLE_EQ(w->scale_factor(), 1.5);
  EXPECT_EQ(w->inner_size(), (PhysicalSize{810, 630}));  // logical size times Xft.dpi / 96
  const XWindow xw = w->native().x11_window;
  ASSERT_NE(xw, 0u);
  EXPECT_EQ(winsys::find_window("ORVL_LAUNCHER_HOST_1"), xw);
  // Fixed size: minimum and maximum are the size itself.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x_, xw, &hints, &supplied));
  EXPECT_EQ(hints.max_width, 810);
  EXPECT_EQ(hints.min_width, 810);
  // No decorations asked for; the icon as ARGB words after its size.
  const auto motif = longs(xw, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  EXPECT_EQ(motif[2], 0);
  const auto icon = longs(xw, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 3u);
  EXPECT_EQ(icon[0], 4);
  EXPECT_EQ(icon[1], 4);
  EXPECT_EQ(static_cast<uint32_t>(icon[2]), 0xff112233u);

  // Turning the wizard into the main window.
  w->set_title("ORVL");
  w->set_decorations(true);
  w->set_resizable(true);
  w->request_inner_size({1620, 1020});
  run_for(*loop, r, 300ms, [&] { return w->inner_size() == PhysicalSize{1620, 1020}; });
  EXPECT_EQ(w->title(), "ORVL");
  EXPECT_EQ(winsys::find_window("ORVL"), xw);
  EXPECT_EQ(w->inner_size(), (PhysicalSize{1620, 1020}));
  EXPECT_NE(r.last<Resized>(), nullptr);
}

TEST_F(WindowTest, PlacesByOuterPositionOnItsMonitor) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  WindowAttributes a;
  a.title = "placed";
  a.inner_size = {300, 200};
  auto w = loop->create_window(a);
  ASSERT_TRUE(w.has_value());
  Recorder r;
  run_for(*loop, r, 200ms);
  EXPECT_DOUBLE_EQ(w->scale_factor(), 1.0);  // no Xft.dpi
  const auto monitor = w->current_monitor();
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ(monitor->position, (PhysicalPosition{0, 0}));
  EXPECT_EQ(monitor->size, (PhysicalSize{1280, 800}));
  // The decorated window's outer size includes the frame.
  run_for(*loop, r, 500ms, [&] { return w->outer_size().height > 200; });
  const PhysicalSize outer = w->outer_size();
  EXPECT_GT(outer.height, 200u);
  EXPECT_GE(outer.width, 300u);
  w->set_outer_position({100, 80});
  run_for(*loop, r, 1000ms, [&] { return w->outer_position() == PhysicalPosition{100, 80}; });
  EXPECT_EQ(w->outer_position(), (PhysicalPosition{100, 80}));
}

TEST_F(WindowTest, RedrawsAreCoalescedAndTheLoopWakesOnItsOwn) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("pacing", 200, 100));
  ASSERT_TRUE(w.has_value());
  Recorder settle;
  run_for(*loop, settle, 200ms);

  Recorder r;
  w->request_redraw();
  w->request_redraw();
  run_for(*loop, r, 150ms);
  EXPECT_EQ(r.count<RedrawRequested>(), 1);
  // Nothing happens on screen, yet about_to_wait keeps coming at the 16 ms wake-ups.
  EXPECT_GE(r.waits, 4);

  // A redraw asked for in about_to_wait is delivered without waiting for the deadline.
  struct Asker : Recorder {
    Window* window = nullptr;
    void about_to_wait(ActiveEventLoop& l) override {
      ++waits;
      if (count<RedrawRequested>() >= 3) return l.exit();
      window->request_redraw();
      l.set_control_flow(ControlFlow::wait_until(Clock::now() + 10s));
    }
  } asker;
  asker.window = &*w;
  const auto start = Clock::now();
  ASSERT_TRUE(loop->run(asker).has_value());
  EXPECT_EQ(asker.count<RedrawRequested>(), 3);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(WindowTest, PointerWheelAndButtons) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("input", 300, 200));
  ASSERT_TRUE(w.has_value());
  Recorder settle;
  run_for(*loop, settle, 300ms);
  const auto pos = winsys::window_geometry(w->native().x11_window);
  ASSERT_TRUE(pos.has_value());
  const std::string id = std::to_string(w->native().x11_window);

  Recorder r;
  xdotool("mousemove --window " + id + " 40 30");
  xdotool("click --window " + id + " 4");  // one notch away from the user
  xdotool("click --window " + id + " 4");
  xdotool("click --window " + id + " 3");
  run_for(*loop, r, 1000ms, [&] { return r.count<MouseInput>() >= 2; });
  const auto* moved = r.last<CursorMoved>();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->x, 40);
  EXPECT_EQ(moved->y, 30);
  ASSERT_EQ(r.count<MouseWheel>(), 2);
  EXPECT_EQ(std::get<LineDelta>(r.last<MouseWheel>()->delta).y, 1.0f);
  EXPECT_EQ(r.last<MouseInput>()->button, MouseButton::Right);

  // Leaving with the left button held keeps the pointer: positions outside, "left" only at the release.
  Recorder held;
  xdotool("mousedown 1");  // a real press (with --window xdotool only sends a look-alike event)
  xdotool("mousemove --window " + id + " 400 30");
  run_for(*loop, held, 1000ms, [&] { return held.last<CursorMoved>() && held.last<CursorMoved>()->x == 400; });
  EXPECT_EQ(held.count<CursorLeft>(), 0);
  ASSERT_NE(held.last<CursorMoved>(), nullptr);
  EXPECT_EQ(held.last<CursorMoved>()->x, 400);
  xdotool("mouseup 1");
  Recorder after;
  run_for(*loop, after, 1000ms, [&] { return after.count<CursorLeft>() > 0; });
  EXPECT_EQ(after.count<CursorLeft>(), 1);
  ASSERT_NE(after.last<MouseInput>(), nullptr);
  EXPECT_EQ(after.last<MouseInput>()->state, ButtonState::Released);
  for (int k = 0; k < 7; ++k) w->set_cursor(static_cast<CursorIcon>(k));
}

TEST_F(WindowTest, CaptionDragMovesTheWindowAndReleasesTheButton) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("drag", 300, 200, false));
  ASSERT_TRUE(w.has_value());
  Recorder settle;
  run_for(*loop, settle, 300ms);
  w->set_outer_position({200, 150});
  run_for(*loop, settle, 1000ms, [&] { return w->outer_position() == PhysicalPosition{200, 150}; });
  ASSERT_EQ(w->outer_position(), (PhysicalPosition{200, 150}));
  EXPECT_FALSE(w->drag_window().has_value());  // no button held

  Recorder press;
  std::string drag_error = "not called";
  press.on_event = [&](const WindowEvent& e) {
    if (auto* b = std::get_if<MouseInput>(&e); b && b->state == ButtonState::Pressed) {
      auto d = w->drag_window();
      drag_error = d ? "" : d.error();
    }
  };
  xdotool("mousemove 250 160 mousedown 1");
  run_for(*loop, press, 2000ms, [&] { return press.count<MouseInput>() >= 2; });
  EXPECT_EQ(drag_error, "");
  // The press, then the release the layer put in for the window manager's grab.
  ASSERT_EQ(press.count<MouseInput>(), 2);
  EXPECT_EQ(press.last<MouseInput>()->state, ButtonState::Released);

  xdotool("mousemove 300 200 sleep 0.05 mousemove 350 240 sleep 0.05 mouseup 1");
  Recorder moved;
  run_for(*loop, moved, 2000ms, [&] { return w->outer_position() == PhysicalPosition{300, 230}; });
  EXPECT_EQ(w->outer_position(), (PhysicalPosition{300, 230}));
  // The real release went to the window manager; a new click reaches the window whole.
  Recorder click;
  xdotool("mousemove 400 300 click 1");
  run_for(*loop, click, 1000ms, [&] { return click.count<MouseInput>() >= 2; });
  EXPECT_EQ(click.count<MouseInput>(), 2);
}

TEST_F(WindowTest, TheWindowManagersCloseIsARequestNotAnEnd) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("close me", 200, 100));
  ASSERT_TRUE(w.has_value());
  Recorder r;
  run_for(*loop, r, 200ms);
  // What a click on the frame's close button sends.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w->native().x11_window;
  e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, w->native().x11_window, False, NoEventMask, &e);
  XSync(x_, False);
  run_for(*loop, r, 2000ms, [&] { return r.count<CloseRequested>() > 0; });
  EXPECT_EQ(r.count<CloseRequested>(), 1);
  // The window stays until the program lets it go.
  EXPECT_TRUE(winsys::is_window(w->native().x11_window));
}

// SDL wakes its loop by a message to the window over a connection of its own; sent as the window goes, it
// draws a BadWindow error, which Xlib's default handler would turn into the end of the process (exit 1).
TEST_F(WindowTest, AMessageToAWindowThatIsGoneDoesNotEndTheProgram) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("still here", 200, 100));
  ASSERT_TRUE(w.has_value());
  const XWindow gone = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x_, gone);
  XSync(x_, False);
  auto* sdl_connection = static_cast<Display*>(w->native().x11_display);
  ASSERT_NE(sdl_connection, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gone;
  e.xclient.format = 8;
  XSendEvent(sdl_connection, gone, False, NoEventMask, &e);
  XSync(sdl_connection, False);  // the error is handled here; without our handler the process ends
  Recorder r;
  run_for(*loop, r, 100ms);
  EXPECT_TRUE(winsys::is_window(w->native().x11_window));
}

TEST_F(WindowTest, XftDpiChangeIsAnEvent) {
  set_dpi("96");
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("dpi", 200, 100));
  ASSERT_TRUE(w.has_value());
  Recorder r;
  run_for(*loop, r, 100ms);
  EXPECT_DOUBLE_EQ(w->scale_factor(), 1.0);
  set_dpi("120");
  run_for(*loop, r, 2000ms, [&] { return r.count<ScaleFactorChanged>() > 0; });
  ASSERT_NE(r.last<ScaleFactorChanged>(), nullptr);
  EXPECT_DOUBLE_EQ(r.last<ScaleFactorChanged>()->scale_factor, 1.25);
  EXPECT_DOUBLE_EQ(w->scale_factor(), 1.25);
}

}  // namespace
}  // namespace orvl::window
