// The window calls on Win32 (under Wine on the tree's X server): finding by exact title, re-parenting a
// window of another thread as a child with the mirror's styles, placing, hiding, shaping with a round
// rectangle minus an ellipse, and calls on windows that are gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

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

TEST(Win32WinsysTest, EmbedsAWindowOfAnotherThreadAsAChild) {
  OtherWindow host(L"host", 600, 400), guest(L"guest", 240, 538);
  set_window_long(guest.handle(), kGwlExStyle, get_window_long(guest.handle(), kGwlExStyle) | kWsExToolWindow);
  EXPECT_EQ(get_window_long(guest.handle(), kGwlExStyle) & kWsExToolWindow, kWsExToolWindow);
  ASSERT_TRUE(set_parent(guest.handle(), host.handle()));
  const uint32_t before = set_window_long(guest.handle(), kGwlStyle, kWsChild | kWsVisible | kWsClipSiblings);
  EXPECT_NE(before & kWsCaption, 0u);  // the previous style comes back
  EXPECT_EQ(get_window_long(guest.handle(), kGwlStyle), 0x54000000u);
  ASSERT_TRUE(set_window_pos(guest.handle(), 0, 30, 40, 200, 300, kSwpShowWindow | kSwpFrameChanged | kSwpNoActivate));
  EXPECT_EQ(window_parent(guest.handle()), host.handle());
  EXPECT_TRUE(is_window_visible(guest.handle()));
  EXPECT_EQ(window_geometry(guest.handle()), (Geometry{30, 40, 200, 300}));
  // A child is no longer a top-level window.
  EXPECT_EQ(find_window("guest"), 0u);
  EXPECT_EQ(find_window("host"), host.handle());

  // Hiding also moves it to the corner at no size.
  ASSERT_TRUE(set_window_pos(guest.handle(), 0, 0, 0, 0, 0, kSwpHideWindow | kSwpNoActivate));
  EXPECT_FALSE(is_window_visible(guest.handle()));
  EXPECT_EQ(window_geometry(guest.handle()), (Geometry{0, 0, 0, 0}));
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
