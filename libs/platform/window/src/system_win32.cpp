// The window layer's Win32 add-on: what SDL does not offer on Windows, done with the window's HWND.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include "state.hpp"

namespace orvl::window::detail {
namespace {

HWND hwnd_of(const WindowState& w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w.native_window)); }

// The window's state and SDL's window procedure, kept on the window for ours, which runs before SDL's.
constexpr const wchar_t* kStateProperty = L"orvl.window.state";
constexpr const wchar_t* kSdlProcProperty = L"orvl.window.sdlproc";

// The system tells a window that its DPI changed (it moved to another monitor, or the monitor's setting
// changed) with WM_DPICHANGED, which SDL 2 handles without passing the news on: it is noted here.
LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* sdl_proc = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kSdlProcProperty));
  if (message == WM_DPICHANGED) {
    if (auto* state = static_cast<WindowState*>(GetPropW(hwnd, kStateProperty)))
      if (const UINT dpi = LOWORD(wparam); dpi > 0) state->announced_scale = static_cast<double>(dpi) / 96.0;
  }
  return sdl_proc != nullptr ? CallWindowProcW(sdl_proc, hwnd, message, wparam, lparam)
                             : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

void prepare_video() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "windows");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Sizes and positions are physical pixels: the process is told every monitor's DPI and scales itself,
  // rather than having the system stretch its pictures.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "0");
}

void refresh_native(WindowState& w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w.sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WINDOWS)
    w.native_window = reinterpret_cast<uintptr_t>(info.info.win.window);
}

// The DPI the system last announced, else that of the monitor the window is on (Windows 10 and later);
// 96 is a scale of 1.
double read_scale(LoopState&, WindowState& w) {
  if (w.announced_scale) return *w.announced_scale;
  refresh_native(w);
  const UINT dpi = w.native_window != 0 ? GetDpiForWindow(hwnd_of(w)) : 0;
  return dpi > 0 ? static_cast<double>(dpi) / 96.0 : 1.0;
}

// Reading the scale costs no round trip: it is looked at after every batch, so a change is seen in the
// batch that brought it.
// SDL's own wait wakes on the thread's window messages.
bool wait_for_events(LoopState&, int) { return false; }

bool scale_check_due(LoopState&) { return true; }

void prepare_window(WindowState& w, const WindowAttributes&) {
  const HWND hwnd = hwnd_of(w);
  if (hwnd == nullptr) return;
  SetPropW(hwnd, kStateProperty, &w);
  SetPropW(hwnd, kSdlProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_proc));
}

void forget_window(WindowState& w) {
  const HWND hwnd = hwnd_of(w);
  if (hwnd == nullptr) return;
  if (auto* sdl_proc = GetPropW(hwnd, kSdlProcProperty))
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sdl_proc));
  RemovePropW(hwnd, kStateProperty);
  RemovePropW(hwnd, kSdlProcProperty);
}

FrameExtents frame_extents(WindowState& w) {
  refresh_native(w);
  FrameExtents f;
  RECT outer{}, inner{};
  const HWND hwnd = hwnd_of(w);
  if (hwnd == nullptr || !GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &inner)) return f;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  f.left = origin.x - outer.left;
  f.top = origin.y - outer.top;
  f.right = outer.right - (origin.x + inner.right);
  f.bottom = outer.bottom - (origin.y + inner.bottom);
  return f;
}

std::optional<PhysicalPosition> outer_position(WindowState& w) {
  refresh_native(w);
  RECT outer{};
  if (w.native_window == 0 || !GetWindowRect(hwnd_of(w), &outer)) return std::nullopt;
  return PhysicalPosition{outer.left, outer.top};
}

std::expected<void, std::string> drag_window(WindowState& w) {
  refresh_native(w);
  const HWND hwnd = hwnd_of(w);
  if (hwnd == nullptr) return std::unexpected("dragging needs a window");
  POINT at{};
  GetCursorPos(&at);
  // What a press on a caption would do: the system's move loop follows the pointer until the button goes
  // up. Posted rather than sent, so it runs when SDL next takes messages, not inside the handler; the
  // press SDL holds on to (its capture) has to go first, or the loop would not get the pointer.
  ReleaseCapture();
  if (!PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y)))
    return std::unexpected("the window takes no messages");
  // The move loop takes the release; SDL and the handler after it see the button go up through this one
  // (the tracker drops the second release SDL makes when it next finds the button up).
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.windowID = w.id;
  up.button.button = SDL_BUTTON_LEFT;
  up.button.state = SDL_RELEASED;
  up.button.clicks = 1;
  up.button.x = w.left_press_x;
  up.button.y = w.left_press_y;
  SDL_PushEvent(&up);
  return {};
}

NativeWindow native_of(WindowState& w) {
  refresh_native(w);
  return {0, nullptr, w.native_window};
}

}  // namespace orvl::window::detail
