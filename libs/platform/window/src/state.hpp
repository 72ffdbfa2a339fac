#pragma once
// The loop's and the windows' state, shared by the SDL part of the layer (event_loop.cpp) and the add-on of
// the windowing system under it (system_x11.cpp or system_win32.cpp, chosen by CMake), which does what SDL
// does not offer.
#include <SDL.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "orvl/platform/window/pointer.hpp"
#include "orvl/platform/window/window.hpp"

namespace orvl::window::detail {

struct LoopState {
  std::map<WindowId, std::weak_ptr<WindowState>> windows;
  std::array<SDL_Cursor*, 7> cursors{};
  void* native_display = nullptr;  // X11: SDL's Display*, known once a window exists
  std::chrono::steady_clock::time_point last_scale_check{};

  ~LoopState();
};

struct WindowState {
  std::shared_ptr<LoopState> loop;
  SDL_Window* sdl = nullptr;
  WindowId id = 0;
  // SDL may re-create the native window under the same SDL window (for a GL renderer); the handle is
  // looked up again whenever it is used (refresh_native), never kept from creation.
  uint64_t native_window = 0;      // the X window id or the HWND
  void* native_display = nullptr;  // X11 only
  double scale = 1;
  // The scale the system last announced for this window in a message of its own (Win32's WM_DPICHANGED);
  // none until it does.
  std::optional<double> announced_scale;
  bool redraw = false;
  PointerTracker pointer;
  // Where in the window the left button last went down: a drag moves the window by how far the pointer
  // went from there, however late the program asks for it.
  int left_press_x = 0, left_press_y = 0;

  ~WindowState();
};

// ---- What each windowing system adds (system_<name>.cpp) ----

// Before SDL starts: hints and handlers.
void prepare_video();
void refresh_native(WindowState& w);
// The window's scale factor as the system says it now.
double read_scale(LoopState& loop, WindowState& w);
// Whether the scale is worth asking again now (X11 has no event for it and the question costs a round trip).
bool scale_check_due(LoopState& loop);
// Sleeps until the system has something for the loop or `timeout_ms` have passed, in place of
// SDL_WaitEventTimeout and the pumps it makes around its sleep (the loop pumps once after it); false when
// this system leaves the waiting to SDL.
bool wait_for_events(LoopState& loop, int timeout_ms);
// After the window exists and before it is first shown.
void prepare_window(WindowState& w, const WindowAttributes& attributes);
// Just before the window is destroyed.
void forget_window(WindowState& w);
struct FrameExtents {
  long left = 0, right = 0, top = 0, bottom = 0;
};
// The system's frame around the inside of the window.
FrameExtents frame_extents(WindowState& w);
std::optional<PhysicalPosition> outer_position(WindowState& w);
std::expected<void, std::string> drag_window(WindowState& w);
NativeWindow native_of(WindowState& w);

}  // namespace orvl::window::detail
