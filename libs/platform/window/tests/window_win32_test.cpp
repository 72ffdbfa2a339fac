// The window layer on Win32 (under Wine on the tree's X server): what a created window looks like to the
// system's own calls, the loop's pacing and redraws, pointer, wheel and button input, and the close request.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orvl/platform/window/window.hpp"
#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records everything and ends the loop when `done` says so or the time is up.
struct Recorder : ApplicationHandler {
  std::vector<WindowEvent> events;
  int waits = 0;
  std::function<bool()> done;
  Clock::time_point deadline;

  void window_event(ActiveEventLoop&, WindowId, const WindowEvent& e) override { events.push_back(e); }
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

void run_for(EventLoop& loop, Recorder& r, std::chrono::milliseconds limit, std::function<bool()> done = nullptr) {
  r.deadline = Clock::now() + limit;
  r.done = std::move(done);
  ASSERT_TRUE(loop.run(r).has_value());
}

HWND hwnd_of(const Window& w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w.native().handle)); }

TEST(Win32WindowTest, CreatedWindowCarriesItsAttributes) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  EXPECT_FALSE(EventLoop::create().has_value());  // one loop per process

  std::vector<uint8_t> rgba(16 * 16 * 4, 0xff);
  WindowAttributes a = attrs("ORVL_LAUNCHER_HOST_1", 540, 420, false);
  a.resizable = false;
  a.icon = *Icon::from_rgba(rgba, 16, 16);
  auto w = loop->create_window(a);
  ASSERT_TRUE(w.has_value()) << w.error();
  Recorder r;
  run_for(*loop, r, 200ms);

  const HWND hwnd = hwnd_of(*w);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(winsys::find_window("ORVL_LAUNCHER_HOST_1"), w->native().handle);
  EXPECT_DOUBLE_EQ(w->scale_factor(), GetDpiForWindow(hwnd) / 96.0);
  const double s = w->scale_factor();
  EXPECT_EQ(w->inner_size(), (PhysicalSize{static_cast<uint32_t>(540 * s), static_cast<uint32_t>(420 * s)}));
  // Borderless and fixed: no caption, no sizing frame; the icon is the window's.
  const auto style = static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, 0u);
  EXPECT_EQ(style & WS_THICKFRAME, 0u);
  EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(w->outer_size(), w->inner_size());

  // Turning the wizard into the main window.
  w->set_title("ORVL");
  w->set_decorations(true);
  w->set_resizable(true);
  w->request_inner_size({720, 500});
  run_for(*loop, r, 1000ms, [&] { return w->inner_size() == PhysicalSize{720, 500}; });
  EXPECT_EQ(w->title(), "ORVL");
  EXPECT_EQ(winsys::find_window("ORVL"), w->native().handle);
  EXPECT_EQ(winsys::find_window("orvl"), 0u);  // exactly the title
  EXPECT_EQ(w->inner_size(), (PhysicalSize{720, 500}));
  const auto framed = static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_STYLE));
  EXPECT_EQ(framed & WS_CAPTION, static_cast<uint32_t>(WS_CAPTION));
  EXPECT_NE(framed & WS_THICKFRAME, 0u);
  // The outer size holds the frame and caption, and the outer position is the frame's corner.
  EXPECT_GT(w->outer_size().height, 500u);
  w->set_outer_position({100, 80});
  run_for(*loop, r, 1000ms, [&] { return w->outer_position() == PhysicalPosition{100, 80}; });
  EXPECT_EQ(w->outer_position(), (PhysicalPosition{100, 80}));
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 80);
  const auto monitor = w->current_monitor();
  ASSERT_TRUE(monitor.has_value());
  EXPECT_GT(monitor->size.width, 0u);
}

TEST(Win32WindowTest, RedrawsAreCoalescedAndTheLoopWakesOnItsOwn) {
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

// The messages the system sends a window for the pointer, the wheel and the buttons.
TEST(Win32WindowTest, PointerWheelAndButtons) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("input", 300, 200));
  ASSERT_TRUE(w.has_value());
  Recorder settle;
  run_for(*loop, settle, 200ms);
  const HWND hwnd = hwnd_of(*w);

  Recorder r;
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(40, 30));
  PostMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(40, 30));  // one notch away
  PostMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(40, 30));
  PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 30));
  PostMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(40, 30));
  run_for(*loop, r, 1000ms, [&] { return r.count<MouseInput>() >= 2; });
  const auto* moved = r.last<CursorMoved>();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->x, 40);
  EXPECT_EQ(moved->y, 30);
  ASSERT_EQ(r.count<MouseWheel>(), 2);
  EXPECT_EQ(std::get<LineDelta>(r.last<MouseWheel>()->delta).y, 1.0f);
  ASSERT_NE(r.last<MouseInput>(), nullptr);
  EXPECT_EQ(r.last<MouseInput>()->button, MouseButton::Right);
  EXPECT_EQ(r.last<MouseInput>()->state, ButtonState::Released);
  for (int k = 0; k < 7; ++k) w->set_cursor(static_cast<CursorIcon>(k));
}

TEST(Win32WindowTest, TheCloseButtonIsARequestNotAnEnd) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("close me", 200, 100));
  ASSERT_TRUE(w.has_value());
  Recorder r;
  run_for(*loop, r, 100ms);
  PostMessageW(hwnd_of(*w), WM_CLOSE, 0, 0);  // what a click on the caption's close button sends
  run_for(*loop, r, 2000ms, [&] { return r.count<CloseRequested>() > 0; });
  EXPECT_EQ(r.count<CloseRequested>(), 1);
  // The window stays until the program lets it go.
  EXPECT_TRUE(winsys::is_window(w->native().handle));
}

TEST(Win32WindowTest, DraggingNeedsTheLeftButtonHeld) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("drag", 300, 200, false));
  ASSERT_TRUE(w.has_value());
  Recorder r;
  run_for(*loop, r, 100ms);
  EXPECT_FALSE(w->drag_window().has_value());
}

}  // namespace
}  // namespace orvl::window
