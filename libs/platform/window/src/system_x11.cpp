// The window layer's X11 add-on: what SDL does not offer on X11, done with Xlib on SDL's own connection.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "state.hpp"

using XWindow = ::Window;  // Xlib's; ours is orvl::window::Window

namespace orvl::window::detail {
namespace {

Display* display_of(WindowState& w) { return static_cast<Display*>(w.native_display); }

// The RESOURCE_MANAGER text as it stands now (Xlib's copy is the one from connection time).
std::string x_resources(Display* d) {
  if (d == nullptr) return {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr && format == 8)
    text.assign(reinterpret_cast<char*>(data), items);
  if (data != nullptr) XFree(data);
  return text;
}

bool wm_supports(Display* d, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  const Atom wanted = XInternAtom(d, name, False);
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), 0, 4096, False,
                         XA_ATOM, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + items, wanted) != atoms + items;
  }
  if (data != nullptr) XFree(data);
  return found;
}

XErrorHandler g_error_handler_before_ours = nullptr;

// SDL wakes a waiting loop with a message sent to the window over a second connection of its own; when the
// window was destroyed meanwhile (it is closed while the loop sleeps), the server answers BadWindow on that
// connection, and Xlib's default handler ends the process with exit code 1 when SDL closes that connection
// at the end. A message that found no window is no failure: only that error is dropped.
int drop_messages_to_gone_windows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_error_handler_before_ours != nullptr ? g_error_handler_before_ours(display, error) : 0;
}

}  // namespace

void prepare_video() {
  // Signals keep their usual meaning (SDL would turn them into quit events); the native ids handed out
  // are X11 ones, so X11 is the driver unless the environment says otherwise.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // A window surface backed by a GPU renderer makes SDL destroy the X window and create another one, which
  // would change the native id that was handed out for embedding. Our pixels come from the CPU anyway.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // In place before SDL starts: SDL chains its own handler to the one it found, and puts that one back just
  // before it closes its connections at the end, which is when the wake-up's error is read.
  if (XErrorHandler before = XSetErrorHandler(drop_messages_to_gone_windows); before != drop_messages_to_gone_windows)
    g_error_handler_before_ours = before;
}

void refresh_native(WindowState& w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w.sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    w.native_display = info.info.x11.display;
    w.native_window = info.info.x11.window;
    if (w.loop->native_display == nullptr) w.loop->native_display = w.native_display;
  }
}

// Xft.dpi is one value for the whole display.
double read_scale(LoopState& loop, WindowState&) {
  const std::string text = x_resources(static_cast<Display*>(loop.native_display));
  return scale_factor_from_resources(text.c_str());
}

// Xft.dpi has no event of its own; it is looked at twice a second while the loop is awake.
// Events SDL already holds, or Xlib has already read, end the wait at once. No other thread pushes SDL
// events, so nothing but the X connection needs to wake this one.
bool wait_for_events(LoopState& loop, int timeout_ms) {
  auto* display = static_cast<Display*>(loop.native_display);
  if (display == nullptr) return false;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || XPending(display) > 0) return true;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  while (::poll(&fd, 1, timeout_ms) < 0 && errno == EINTR) {
  }
  return true;
}

bool scale_check_due(LoopState& loop) {
  const auto now = std::chrono::steady_clock::now();
  if (loop.native_display == nullptr || now - loop.last_scale_check < std::chrono::milliseconds(500)) return false;
  loop.last_scale_check = now;
  return true;
}

void prepare_window(WindowState& w, const WindowAttributes& a) {
  // Set before the window is first shown: window managers read the class when the window maps.
  if (!a.app_class.empty() && w.native_display != nullptr && w.native_window != 0) {
    std::string name = a.app_class;
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(display_of(w), w.native_window, &hint);
  }
}

void forget_window(WindowState&) {}

FrameExtents frame_extents(WindowState& w) {
  refresh_native(w);
  FrameExtents f;
  Display* d = display_of(w);
  if (d == nullptr || w.native_window == 0) return f;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w.native_window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32 && items == 4) {
    const long* v = reinterpret_cast<const long*>(data);
    f = {v[0], v[1], v[2], v[3]};
  }
  if (data != nullptr) XFree(data);
  return f;
}

std::optional<PhysicalPosition> outer_position(WindowState& w) {
  refresh_native(w);
  Display* d = display_of(w);
  if (d == nullptr) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    return PhysicalPosition{x, y};
  }
  int x = 0, y = 0;
  XWindow child = 0;
  if (!XTranslateCoordinates(d, w.native_window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  const FrameExtents f = frame_extents(w);
  return PhysicalPosition{x - static_cast<int32_t>(f.left), y - static_cast<int32_t>(f.top)};
}

std::expected<void, std::string> drag_window(WindowState& w) {
  refresh_native(w);
  Display* d = display_of(w);
  if (d == nullptr) return std::unexpected("dragging needs an X11 window");
  if (!wm_supports(d, "_NET_WM_MOVERESIZE")) return std::unexpected("the window manager cannot move windows");
  XWindow root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned mask = 0;
  XQueryPointer(d, w.native_window, &root, &child, &root_x, &root_y, &x, &y, &mask);
  // The window manager moves the window by how far the pointer goes from the point it is given, so that is
  // the press (the window has not moved since), not where the pointer is now: the program may read the
  // press a frame or more after it happened, and the grabbed point would then trail the pointer.
  const int press_root_x = root_x - x + w.left_press_x, press_root_y = root_y - y + w.left_press_y;
  // The press gave us the pointer (and SDL grabbed it); the window manager can only take it once it is free.
  XUngrabPointer(d, CurrentTime);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w.native_window;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = press_root_x;
  e.xclient.data.l[1] = press_root_y;
  e.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  e.xclient.data.l[3] = Button1;
  e.xclient.data.l[4] = 1;  // asked for by a normal application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  // The release goes to the window manager, not to us: put one into SDL's queue so SDL, and the handler
  // after it, see the button go up (SDL would otherwise drop the next press as a repeat).
  XEvent up{};
  up.xbutton.type = ButtonRelease;
  up.xbutton.display = d;
  up.xbutton.window = w.native_window;
  up.xbutton.root = DefaultRootWindow(d);
  up.xbutton.time = CurrentTime;
  up.xbutton.x = x;
  up.xbutton.y = y;
  up.xbutton.x_root = root_x;
  up.xbutton.y_root = root_y;
  up.xbutton.state = Button1Mask;
  up.xbutton.button = Button1;
  up.xbutton.same_screen = True;
  XPutBackEvent(d, &up);
  return {};
}

NativeWindow native_of(WindowState& w) {
  refresh_native(w);
  return {w.native_window, w.native_display, w.native_window};
}

}  // namespace orvl::window::detail
