// The fake scrcpy's window on Windows (see fake_scrcpy.cpp): a top-level window with the asked-for title,
// place and size, a popup without a frame when borderless, served by a message loop until it is killed or
// its time is up.

#include <windows.h>

#include <cstdio>
#include <string>

#include "fake_scrcpy_window.hpp"

namespace {

constexpr UINT_PTR kExitTimer = 1;
constexpr COLORREF kScreen = RGB(0x2e, 0x8b, 0x57);
constexpr COLORREF kCameraBar = RGB(0xd0, 0xf0, 0xe0);

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// A green phone screen with a light bar at the top where the camera sits, so screenshots show the shape.
void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  RECT client;
  ::GetClientRect(hwnd, &client);
  HBRUSH screen = ::CreateSolidBrush(kScreen);
  ::FillRect(dc, &client, screen);
  ::DeleteObject(screen);
  RECT bar = client;
  bar.bottom = client.top + (client.bottom - client.top) / 12 + 1;
  HBRUSH light = ::CreateSolidBrush(kCameraBar);
  ::FillRect(dc, &bar, light);
  ::DeleteObject(light);
  ::EndPaint(hwnd, &ps);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_TIMER:
      if (wparam == kExitTimer) ::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: ::PostQuitMessage(1); return 0;
    default: return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

int orvl::fakes::show_mirror_window(const MirrorWindow& window) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = instance;
  cls.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, in its wide form
  cls.lpszClassName = L"scrcpy";
  if (!::RegisterClassExW(&cls)) {
    std::fputs("scrcpy: cannot register the window class\n", stderr);
    return 1;
  }
  // The size asked for is the window's outer size, as scrcpy's own borderless window has no frame.
  const DWORD style = window.borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  const HWND hwnd =
      ::CreateWindowExW(0, cls.lpszClassName, widen(window.title).c_str(), style, static_cast<int>(window.x),
                        static_cast<int>(window.y), static_cast<int>(window.width > 0 ? window.width : 1),
                        static_cast<int>(window.height > 0 ? window.height : 1), nullptr, nullptr, instance, nullptr);
  if (!hwnd) {
    std::fputs("scrcpy: cannot open the window\n", stderr);
    return 1;
  }
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::UpdateWindow(hwnd);
  if (window.exit_after_ms >= 0) ::SetTimer(hwnd, kExitTimer, static_cast<UINT>(window.exit_after_ms), nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 1;  // only a window whose time was up ends: scrcpy's status when the phone goes
}
