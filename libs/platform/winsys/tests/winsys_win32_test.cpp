// The window calls on Win32 (under Wine on the tree's X server): finding by exact title; embedding the
// stand-in scrcpy's window, which belongs to another process, as the phone mirror does (re-parenting with
// the mirror's styles, placing, shaping with a round rectangle minus an ellipse, hiding, ending); a wait for
// a mirror window that never comes; shaping, and calls on windows that are gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "orvl/platform/process.hpp"
#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::winsys {
namespace {

// A top-level window owned by a thread of its own, which pumps its messages as another program would.
class OtherWindow {
 public:
  OtherWindow(const std::wstring& title, int w, int h) {
    std::promise<std::pair<HWND, DWORD>> made;
    auto result = made.get_future();
    thread_ = std::thread([&made, title, w, h] {
      HWND hwnd = CreateWindowExW(0, L"Static", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, w, h,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      made.set_value({hwnd, GetCurrentThreadId()});
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    });
    std::tie(hwnd_, thread_id_) = result.get();
  }
  ~OtherWindow() { close(); }
  void close() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  WindowHandle handle() const { return reinterpret_cast<uintptr_t>(hwnd_); }
  HWND hwnd() const { return hwnd_; }

 private:
  std::thread thread_;
  DWORD thread_id_ = 0;
  HWND hwnd_ = nullptr;
};

TEST(Win32WinsysTest, FindsTopLevelWindowsByExactTitleOnly) {
  OtherWindow a(L"ORVL", 200, 120), b(L"ORVL_SCRCPY", 200, 120);
  ASSERT_NE(a.hwnd(), nullptr);
  EXPECT_EQ(find_window("ORVL"), a.handle());
  EXPECT_EQ(find_window("ORVL_SCRCPY"), b.handle());
  EXPECT_EQ(find_window("orvl"), 0u);  // the system's own search ignores letter case
  EXPECT_EQ(find_window("ORV"), 0u);
  EXPECT_EQ(find_windows("ORVL"), std::vector<WindowHandle>{a.handle()});
  EXPECT_EQ(window_title(a.handle()), "ORVL");
  EXPECT_EQ(window_pid(a.handle()), current_process_id());
  EXPECT_EQ(current_process_id(), GetCurrentProcessId());
  EXPECT_TRUE(is_window_visible(a.handle()));
  EXPECT_TRUE(restore_window(a.handle()));
  EXPECT_TRUE(set_foreground_window(a.handle()));
  a.close();
  EXPECT_EQ(find_window("ORVL"), 0u);
}

// The stand-in scrcpy, started as the phone mirror starts scrcpy: borderless, off screen, at the size of a
// phone's screen, with the title the mirror looks for. Ended (with its job) when the test lets go of it.
class StandInMirror {
 public:
  explicit StandInMirror(const std::string& title) {
    const std::filesystem::path program = ORVL_FAKE_SCRCPY;
    platform::Command c;
    c.program = program.string();
    c.working_dir = program.parent_path();
    c.args = {"--serial",       "emulator-5554", "--window-title",  title,   "--window-borderless",
              "--window-x",     "-3000",         "--window-y",      "-3000", "--window-width",
              "240",            "--window-height", "538",           "--max-size", "800",
              "--video-bit-rate", "4M",          "--max-fps",       "60",    "--stay-awake",
              "--no-audio"};
    auto started = platform::spawn(c);
    if (started) child_.emplace(std::move(*started));
    else error_ = started.error();
  }
  ~StandInMirror() {
    if (child_ && !child_->try_wait()) {
      child_->kill();
      child_->wait();
    }
  }
  bool started() const { return child_.has_value(); }
  platform::Child& child() { return *child_; }
  const std::string& error() const { return error_; }

  // Looks for a visible top-level window titled `title` until one shows, the stand-in ends or `wait` is up.
  WindowHandle wait_for_window(const std::string& title, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (const WindowHandle w = find_window(title); w != 0 && is_window_visible(w)) return w;
      if (child_->try_wait() || std::chrono::steady_clock::now() >= deadline) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::optional<platform::Child> child_;
  std::string error_;
};

// True once `window` is gone, false when it is still there at the deadline.
bool gone_before(WindowHandle window, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (is_window(window)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool region_holds(const std::vector<RegionRect>& rects, int x, int y) {
  for (const RegionRect& r : rects)
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  return false;
}

// The mirror's whole round on a window of another program: found by its title, re-parented into the
// launcher's window with the child styles, placed and cut to a phone's shape, hidden, and gone with the
// program when it is ended.
TEST(Win32WinsysTest, EmbedsTheStandInMirrorOfAnotherProcess) {
  OtherWindow host(L"ORVL", 600, 700);
  ASSERT_NE(host.hwnd(), nullptr);
  set_window_long(host.handle(), kGwlStyle, get_window_long(host.handle(), kGwlStyle) | kWsClipChildren);
  const std::string title = "ORVL_SCRCPY_EMBED_" + std::to_string(current_process_id());
  StandInMirror mirror(title);
  ASSERT_TRUE(mirror.started()) << mirror.error();

  const WindowHandle guest = mirror.wait_for_window(title, std::chrono::seconds(20));
  ASSERT_NE(guest, 0u) << "the stand-in showed no window titled " << title;
  EXPECT_EQ(window_pid(guest), static_cast<uint32_t>(mirror.child().pid()));
  EXPECT_NE(window_pid(guest), current_process_id());
  EXPECT_EQ(window_geometry(guest), (Geometry{-3000, -3000, 240, 538}));

  // Re-parented as the mirror does it: a tool window first, then the child, then the child's whole style.
  set_window_long(guest, kGwlExStyle, get_window_long(guest, kGwlExStyle) | kWsExToolWindow);
  EXPECT_EQ(get_window_long(guest, kGwlExStyle) & kWsExToolWindow, kWsExToolWindow);
  ASSERT_TRUE(set_parent(guest, host.handle()));
  const uint32_t before = set_window_long(guest, kGwlStyle, kWsChild | kWsVisible | kWsClipSiblings);
  EXPECT_NE(before & kWsPopup, 0u);  // the borderless window's own style comes back
  EXPECT_EQ(get_window_long(guest, kGwlStyle), 0x54000000u);
  EXPECT_EQ(window_parent(guest), host.handle());
  EXPECT_EQ(find_window(title), 0u);  // a child is no longer a top-level window
  EXPECT_EQ(find_window("ORVL"), host.handle());

  // Placed on a pane of 240 x 538 with corners of radius 20: a round rectangle from (1, 1) with corner
  // ellipses of 40, less the camera hole from (111, 11) to (128, 28).
  const Region shape = Region::round_rect(1, 1, 240, 538, 40, 40).subtract(Region::ellipse(111, 11, 128, 28));
  ASSERT_TRUE(set_window_region(guest, &shape));
  ASSERT_TRUE(set_window_pos(guest, 0, 30, 40, 240, 538, kSwpShowWindow | kSwpFrameChanged | kSwpNoActivate));
  EXPECT_TRUE(is_window_visible(guest));
  EXPECT_EQ(window_geometry(guest), (Geometry{30, 40, 240, 538}));
  const auto rects = window_region(guest);
  ASSERT_TRUE(rects.has_value());
  struct Point {
    int x, y;
    bool in;
  } points[] = {
      {120, 300, true},   // the middle
      {0, 300, false},    // the first column
      {2, 2, false},      // a rounded corner
      {20, 2, true},      // the top edge past the corner
      {119, 19, false},   // the camera hole
      {105, 19, true},    // beside it
      {239, 300, false},  // the last column
  };
  for (const Point& p : points) EXPECT_EQ(region_holds(*rects, p.x, p.y), p.in) << p.x << ", " << p.y;

  // Hidden: also moved to the corner at no size.
  ASSERT_TRUE(set_window_pos(guest, 0, 0, 0, 0, 0, kSwpHideWindow | kSwpNoActivate));
  EXPECT_FALSE(is_window_visible(guest));
  EXPECT_EQ(window_geometry(guest), (Geometry{0, 0, 0, 0}));

  // Ending the program takes its window out of the host.
  mirror.child().kill();
  const auto status = mirror.child().wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled);
  EXPECT_TRUE(gone_before(guest, std::chrono::seconds(10)));
  EXPECT_TRUE(is_window(host.handle()));
}

// A stand-in that shows its window under another title (another launcher's) never gives the mirror one:
// the wait ends at its deadline with none, and the program goes on until it is ended.
TEST(Win32WinsysTest, WaitForAMirrorWindowThatNeverComesEndsAtItsDeadline) {
  const std::string ours = "ORVL_SCRCPY_EMBED_" + std::to_string(current_process_id());
  const std::string theirs = ours + "0";
  StandInMirror mirror(theirs);
  ASSERT_TRUE(mirror.started()) << mirror.error();
  const WindowHandle other = mirror.wait_for_window(theirs, std::chrono::seconds(20));
  ASSERT_NE(other, 0u);  // the stand-in is up and showing

  EXPECT_EQ(mirror.wait_for_window(ours, std::chrono::milliseconds(300)), 0u);
  EXPECT_FALSE(mirror.child().try_wait().has_value());

  mirror.child().kill();
  ASSERT_TRUE(mirror.child().wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(10)).has_value());
  EXPECT_TRUE(gone_before(other, std::chrono::seconds(10)));
}

TEST(Win32WinsysTest, RegionIsARoundRectangleWithACameraHole) {
  OtherWindow w(L"shaped", 240, 538);
  EXPECT_FALSE(window_region(w.handle()).has_value());  // rectangular until shaped
  const Region shape = Region::round_rect(1, 1, 240, 538, 40, 40).subtract(Region::ellipse(111, 11, 128, 28));
  ASSERT_TRUE(set_window_region(w.handle(), &shape));
  const auto rects = window_region(w.handle());
  ASSERT_TRUE(rects.has_value());
  auto inside = [&](int x, int y) {
    for (const RegionRect& r : *rects)
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  };
  struct Point {
    int x, y;
    bool in;
  } points[] = {
      {120, 300, true},    // the middle
      {0, 300, false},     // the first column, left out by the shape's start at 1
      {2, 2, false},       // a rounded corner
      {20, 2, true},       // the top edge past the corner
      {119, 19, false},    // the camera hole
      {105, 19, true},     // beside it
      {239, 300, false},   // the right edge is not part of the rectangle
  };
  for (const Point& p : points) EXPECT_EQ(inside(p.x, p.y), p.in) << p.x << ", " << p.y;
  ASSERT_TRUE(set_window_region(w.handle(), nullptr));
  EXPECT_FALSE(window_region(w.handle()).has_value());
}

TEST(Win32WinsysTest, CallsOnVanishedWindowsFailQuietly) {
  OtherWindow w(L"gone", 100, 100);
  const WindowHandle gone = w.handle();
  w.close();
  const Region r = Region::rectangle(0, 0, 10, 10);
  EXPECT_FALSE(is_window(gone));
  EXPECT_FALSE(is_window_visible(gone));
  EXPECT_FALSE(window_title(gone).has_value());
  EXPECT_FALSE(window_pid(gone).has_value());
  EXPECT_FALSE(window_geometry(gone).has_value());
  EXPECT_EQ(get_window_long(gone, kGwlStyle), 0u);
  EXPECT_EQ(set_window_long(gone, kGwlStyle, kWsVisible), 0u);
  EXPECT_FALSE(set_window_pos(gone, 0, 1, 2, 3, 4, kSwpShowWindow));
  EXPECT_FALSE(set_window_region(gone, &r));
  EXPECT_FALSE(restore_window(gone));
  EXPECT_FALSE(set_foreground_window(gone));
}

}  // namespace
}  // namespace orvl::winsys
