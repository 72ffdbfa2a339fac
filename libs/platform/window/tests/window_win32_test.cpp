// The window layer on Win32 (under Wine on the tree's X server): what a created window looks like to the
// system's own calls, the loop's pacing and redraws, pointer, wheel and button input, and the close request.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>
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

// What the system sends when the window moves to a monitor of another DPI, or the monitor's setting changes.
TEST(Win32WindowTest, ADpiChangeIsAnEvent) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("dpi", 200, 100));
  ASSERT_TRUE(w.has_value());
  Recorder r;
  run_for(*loop, r, 100ms);
  EXPECT_EQ(r.count<ScaleFactorChanged>(), 0);
  const HWND hwnd = hwnd_of(*w);
  RECT suggested{};
  GetWindowRect(hwnd, &suggested);
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  run_for(*loop, r, 2000ms, [&] { return r.count<ScaleFactorChanged>() > 0; });
  ASSERT_EQ(r.count<ScaleFactorChanged>(), 1);
  EXPECT_DOUBLE_EQ(r.last<ScaleFactorChanged>()->scale_factor, 1.5);
  EXPECT_DOUBLE_EQ(w->scale_factor(), 1.5);
  EXPECT_TRUE(winsys::is_window(w->native().handle));  // SDL's own handling still ran
}

// The pointer as a person moves it. Under Wine the caption drag is the X window manager's, which follows
// the X server's own pointer and button: those are driven with xdotool, a program of the machine beneath,
// which Wine starts like any other. On Windows the system's input queue takes them (SendInput).
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

void pointer(const std::string& xdotool_args) {
  if (under_wine()) {
    std::wstring line = L"Z:\\usr\\bin\\xdotool " + std::wstring(xdotool_args.begin(), xdotool_args.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(L"Z:\\usr\\bin\\xdotool", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi))
        << "xdotool: " << GetLastError();
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return;
  }
  // The same steps for the system's queue: "mousemove X Y", "mousedown 1", "mouseup 1", "click 1", "sleep S".
  std::istringstream words(xdotool_args);
  for (std::string word; words >> word;) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    if (word == "mousemove") {
      int x = 0, y = 0;
      words >> x >> y;
      SetCursorPos(x, y);
    } else if (word == "mousedown" || word == "mouseup") {
      words >> word;
      in.mi.dwFlags = word == "mousedown" ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
      SendInput(1, &in, sizeof in);
    } else if (word == "click") {
      words >> word;
      INPUT both[2] = {in, in};
      both[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      both[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      SendInput(2, both, sizeof in);
    } else if (word == "sleep") {
      double seconds = 0;
      words >> seconds;
      Sleep(static_cast<DWORD>(seconds * 1000));
    }
  }
}

TEST(Win32WindowTest, CaptionDragMovesTheWindowAndReleasesTheButton) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.has_value());
  auto w = loop->create_window(attrs("drag", 300, 200, false));
  ASSERT_TRUE(w.has_value());
  Recorder settle;
  w->set_outer_position({200, 150});
  run_for(*loop, settle, 1000ms, [&] { return w->outer_position() == PhysicalPosition{200, 150}; });
  ASSERT_EQ(w->outer_position(), (PhysicalPosition{200, 150}));
  EXPECT_FALSE(w->drag_window().has_value());  // no button held

  struct Press : Recorder {
    Window* window = nullptr;
    std::string drag_error = "not called";
    void window_event(ActiveEventLoop& l, WindowId id, const WindowEvent& e) override {
      Recorder::window_event(l, id, e);
      if (auto* b = std::get_if<MouseInput>(&e); b && b->state == ButtonState::Pressed) {
        auto d = window->drag_window();
        drag_error = d ? "" : d.error();
      }
    }
  } press;
  press.window = &*w;
  pointer("mousemove 250 160 mousedown 1");
  // The system's move loop may run inside the layer's wait for messages: the pointer moves from elsewhere.
  std::thread person([] {
    Sleep(300);
    pointer("mousemove 300 200 sleep 0.05 mousemove 350 240 sleep 0.05 mouseup 1");
  });
  run_for(*loop, press, 3000ms, [&] { return w->outer_position() == PhysicalPosition{300, 230}; });
  person.join();
  EXPECT_EQ(press.drag_error, "");
  EXPECT_EQ(w->outer_position(), (PhysicalPosition{300, 230}));
  // The press, then the release the layer put in for the move loop, which took the real one.
  ASSERT_EQ(press.count<MouseInput>(), 2);
  EXPECT_EQ(press.last<MouseInput>()->state, ButtonState::Released);

  // A new click reaches the window whole.
  Recorder click;
  pointer("mousemove 400 300 click 1");
  run_for(*loop, click, 1000ms, [&] { return click.count<MouseInput>() >= 2; });
  EXPECT_EQ(click.count<MouseInput>(), 2);
}

}  // namespace
}  // namespace orvl::window
