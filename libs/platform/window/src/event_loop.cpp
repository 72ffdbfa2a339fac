#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <cmath>
#include <map>

#include "cursors.hpp"

#include "orvl/platform/window/pointer.hpp"
#include "orvl/platform/window/window.hpp"

using XWindow = ::Window;  // Xlib's; ours is orvl::window::Window

namespace orvl::window {
namespace detail {

struct LoopState {
  std::map<WindowId, std::weak_ptr<WindowState>> windows;
  std::array<SDL_Cursor*, 7> cursors{};
  Display* x_display = nullptr;  // SDL's connection, known once a window exists
  double scale = 1;
  std::chrono::steady_clock::time_point last_scale_check{};

  ~LoopState();
};

struct WindowState {
  // SDL may re-create the X window under the same SDL window (for a GL renderer); the id is looked up
  // again whenever it is used, never kept from creation.
  void refresh_native();
  std::shared_ptr<LoopState> loop;
  SDL_Window* sdl = nullptr;
  WindowId id = 0;
  XWindow x_window = 0;
  Display* x_display = nullptr;
  bool redraw = false;
  PointerTracker pointer;
  // Where in the window the left button last went down: a drag moves the window by how far the pointer
  // went from there, however late the program asks for it.
  int left_press_x = 0, left_press_y = 0;

  ~WindowState() {
    loop->windows.erase(id);
    if (sdl != nullptr) SDL_DestroyWindow(sdl);
  }
};

}  // namespace detail

namespace {

using detail::LoopState;
using detail::WindowState;

std::atomic<bool> g_loop_exists{false};

std::string sdl_error(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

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

double read_scale(Display* d) {
  const std::string text = x_resources(d);
  return scale_factor_from_resources(text.c_str());
}

struct FrameExtents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

FrameExtents frame_extents(Display* d, XWindow w) {
  FrameExtents f;
  if (d == nullptr || w == 0) return f;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32 && items == 4) {
    const long* v = reinterpret_cast<const long*>(data);
    f = {v[0], v[1], v[2], v[3]};
  }
  if (data != nullptr) XFree(data);
  return f;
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

MouseButton sdl_button(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return MouseButton::Other;
  }
}

PhysicalSize sdl_size(SDL_Window* w) {
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  return {static_cast<uint32_t>(std::max(0, width)), static_cast<uint32_t>(std::max(0, height))};
}

uint32_t scaled(double logical, double scale) {
  return static_cast<uint32_t>(std::max(1.0, std::round(logical * scale)));
}

}  // namespace

void detail::WindowState::refresh_native() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    x_display = info.info.x11.display;
    x_window = info.info.x11.window;
  }
}

detail::LoopState::~LoopState() {
  for (SDL_Cursor*& c : cursors)
    if (c != nullptr) SDL_FreeCursor(c);
  SDL_Quit();
  g_loop_exists = false;
}

std::expected<Icon, std::string> Icon::from_rgba(std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
    return std::unexpected("icon pixels do not match " + std::to_string(width) + " x " + std::to_string(height));
  return Icon{width, height, std::move(rgba)};
}

// ---- Window ----

WindowId Window::id() const { return state_->id; }
void Window::request_redraw() const { state_->redraw = true; }
PhysicalSize Window::inner_size() const { return sdl_size(state_->sdl); }

PhysicalSize Window::outer_size() const {
  state_->refresh_native();
  const PhysicalSize inner = inner_size();
  const FrameExtents f = frame_extents(state_->x_display, state_->x_window);
  return {static_cast<uint32_t>(inner.width + f.left + f.right),
          static_cast<uint32_t>(inner.height + f.top + f.bottom)};
}

double Window::scale_factor() const { return state_->loop->scale; }

std::optional<MonitorInfo> Window::current_monitor() const {
  const int index = SDL_GetWindowDisplayIndex(state_->sdl);
  SDL_Rect r;
  if (index < 0 || SDL_GetDisplayBounds(index, &r) != 0) return std::nullopt;
  return MonitorInfo{{r.x, r.y}, {static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h)}};
}

std::optional<PhysicalPosition> Window::outer_position() const {
  state_->refresh_native();
  Display* d = state_->x_display;
  if (d == nullptr) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(state_->sdl, &x, &y);
    return PhysicalPosition{x, y};
  }
  int x = 0, y = 0;
  XWindow child = 0;
  if (!XTranslateCoordinates(d, state_->x_window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  const FrameExtents f = frame_extents(d, state_->x_window);
  return PhysicalPosition{x - static_cast<int32_t>(f.left), y - static_cast<int32_t>(f.top)};
}

void Window::set_outer_position(PhysicalPosition p) const {
  state_->refresh_native();
  // SDL positions the inside of the window; the frame sits around it.
  const FrameExtents f = frame_extents(state_->x_display, state_->x_window);
  SDL_SetWindowPosition(state_->sdl, p.x + static_cast<int>(f.left), p.y + static_cast<int>(f.top));
}

void Window::set_title(std::string_view title) const { SDL_SetWindowTitle(state_->sdl, std::string(title).c_str()); }
std::string Window::title() const { return SDL_GetWindowTitle(state_->sdl); }
void Window::set_decorations(bool on) const { SDL_SetWindowBordered(state_->sdl, on ? SDL_TRUE : SDL_FALSE); }
void Window::set_resizable(bool on) const { SDL_SetWindowResizable(state_->sdl, on ? SDL_TRUE : SDL_FALSE); }

void Window::request_inner_size(PhysicalSize size) const {
  SDL_SetWindowSize(state_->sdl, static_cast<int>(std::max(1u, size.width)), static_cast<int>(std::max(1u, size.height)));
}

void Window::set_min_inner_size(std::optional<PhysicalSize> size) const {
  // SDL takes no "none"; one pixel is no limit.
  const PhysicalSize s = size.value_or(PhysicalSize{1, 1});
  SDL_SetWindowMinimumSize(state_->sdl, static_cast<int>(std::max(1u, s.width)), static_cast<int>(std::max(1u, s.height)));
}

void Window::set_cursor(CursorIcon icon) const {
  auto& slot = state_->loop->cursors[static_cast<size_t>(icon)];
  if (slot == nullptr) {
    switch (icon) {
      case CursorIcon::Default: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
      case CursorIcon::Pointer: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND); break;
      case CursorIcon::Text: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM); break;
      case CursorIcon::Grab: slot = detail::make_hand_cursor(false); break;
      case CursorIcon::Grabbing: slot = detail::make_hand_cursor(true); break;
      case CursorIcon::NotAllowed: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO); break;
      case CursorIcon::EwResize: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE); break;
    }
  }
  if (slot != nullptr) SDL_SetCursor(slot);
}

std::expected<void, std::string> Window::drag_window() const {
  state_->refresh_native();
  Display* d = state_->x_display;
  if (d == nullptr) return std::unexpected("dragging needs an X11 window");
  if (!state_->pointer.left_held()) return std::unexpected("the left button is not held");
  if (!wm_supports(d, "_NET_WM_MOVERESIZE")) return std::unexpected("the window manager cannot move windows");
  XWindow root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned mask = 0;
  XQueryPointer(d, state_->x_window, &root, &child, &root_x, &root_y, &x, &y, &mask);
  // The window manager moves the window by how far the pointer goes from the point it is given, so that is
  // the press (the window has not moved since), not where the pointer is now: the program may read the
  // press a frame or more after it happened, and the grabbed point would then trail the pointer.
  const int press_root_x = root_x - x + state_->left_press_x, press_root_y = root_y - y + state_->left_press_y;
  // The press gave us the pointer (and SDL grabbed it); the window manager can only take it once it is free.
  XUngrabPointer(d, CurrentTime);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = state_->x_window;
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
  up.xbutton.window = state_->x_window;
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

NativeWindow Window::native() const {
  state_->refresh_native();
  return {state_->x_window, state_->x_display};
}
SDL_Window* Window::sdl_window() const { return state_->sdl; }

// ---- EventLoop ----

namespace {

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

std::expected<EventLoop, std::string> EventLoop::create() {
  if (g_loop_exists.exchange(true)) return std::unexpected("an event loop already exists");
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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string why = sdl_error("cannot start the video system");
    SDL_Quit();
    g_loop_exists = false;
    return std::unexpected(why);
  }
  return EventLoop(std::make_shared<LoopState>());
}

EventLoop::EventLoop(EventLoop&&) noexcept = default;
EventLoop& EventLoop::operator=(EventLoop&&) noexcept = default;
EventLoop::~EventLoop() = default;

std::expected<Window, std::string> EventLoop::create_window(const WindowAttributes& a) {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (a.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!a.decorations) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = SDL_CreateWindow(a.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     static_cast<int>(scaled(a.inner_size.width, 1)),
                                     static_cast<int>(scaled(a.inner_size.height, 1)), flags);
  if (sdl == nullptr) return std::unexpected(sdl_error("cannot create the window"));
  auto state = std::make_shared<WindowState>();
  state->loop = state_;
  state->sdl = sdl;
  state->id = SDL_GetWindowID(sdl);
  state->refresh_native();
  if (state->x_display != nullptr) {
    if (state_->x_display == nullptr) {
      state_->x_display = state->x_display;
      state_->scale = read_scale(state_->x_display);
      state_->last_scale_check = std::chrono::steady_clock::now();
    }
  }
  state_->windows[state->id] = state;
  const double s = state_->scale;
  SDL_SetWindowSize(sdl, static_cast<int>(scaled(a.inner_size.width, s)), static_cast<int>(scaled(a.inner_size.height, s)));
  if (a.min_inner_size)
    SDL_SetWindowMinimumSize(sdl, static_cast<int>(scaled(a.min_inner_size->width, s)),
                             static_cast<int>(scaled(a.min_inner_size->height, s)));
  if (a.icon) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(a.icon->rgba.data()), static_cast<int>(a.icon->width), static_cast<int>(a.icon->height), 32,
        static_cast<int>(a.icon->width * 4), SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
      SDL_SetWindowIcon(sdl, icon);
      SDL_FreeSurface(icon);
    }
  }
  // Set before the window is first shown: window managers read the class when the window maps.
  if (!a.app_class.empty() && state->x_display != nullptr && state->x_window != 0) {
    std::string name = a.app_class;
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(state->x_display, state->x_window, &hint);
  }
  if (a.visible) SDL_ShowWindow(sdl);
  return Window(state);
}

namespace {

class Dispatcher {
 public:
  Dispatcher(LoopState& loop, ApplicationHandler& handler, ActiveEventLoop& active)
      : loop_(loop), handler_(handler), active_(active) {}

  void send(WindowState& w, const WindowEvent& e) {
    if (!active_.exiting()) handler_.window_event(active_, w.id, e);
  }
  void send_all(WindowState& w, const std::vector<WindowEvent>& events) {
    for (const auto& e : events) send(w, e);
  }

  std::shared_ptr<WindowState> find(Uint32 id) {
    auto it = loop_.windows.find(id);
    return it == loop_.windows.end() ? nullptr : it->second.lock();
  }

  void dispatch(const SDL_Event& e) {
    switch (e.type) {
      case SDL_WINDOWEVENT: {
        auto w = find(e.window.windowID);
        if (!w) return;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            send(*w, Resized{{static_cast<uint32_t>(std::max(0, e.window.data1)),
                              static_cast<uint32_t>(std::max(0, e.window.data2))}});
            break;
          case SDL_WINDOWEVENT_EXPOSED: w->redraw = true; break;
          case SDL_WINDOWEVENT_CLOSE: send(*w, CloseRequested{}); break;
          case SDL_WINDOWEVENT_LEAVE: send_all(*w, w->pointer.left()); break;
          case SDL_WINDOWEVENT_ENTER: send_all(*w, w->pointer.entered()); break;
          default: break;
        }
        break;
      }
      case SDL_MOUSEMOTION: {
        auto w = find(e.motion.windowID);
        if (w) send_all(*w, w->pointer.moved(e.motion.x, e.motion.y, sdl_size(w->sdl)));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        auto w = find(e.button.windowID);
        if (!w) return;
        const ButtonState state = e.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released;
        if (state == ButtonState::Pressed && e.button.button == SDL_BUTTON_LEFT)
          w->left_press_x = e.button.x, w->left_press_y = e.button.y;
        send_all(*w, w->pointer.button(sdl_button(e.button.button), state, sdl_size(w->sdl)));
        break;
      }
      case SDL_MOUSEWHEEL: {
        auto w = find(e.wheel.windowID);
        if (!w) return;
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        send(*w, MouseWheel{LineDelta{e.wheel.preciseX * flip, e.wheel.preciseY * flip}});
        break;
      }
      default: break;
    }
  }

  // Xft.dpi has no event of its own; it is looked at twice a second while the loop is awake.
  void check_scale() {
    const auto now = std::chrono::steady_clock::now();
    if (loop_.x_display == nullptr || now - loop_.last_scale_check < std::chrono::milliseconds(500)) return;
    loop_.last_scale_check = now;
    const double s = read_scale(loop_.x_display);
    if (s == loop_.scale) return;
    loop_.scale = s;
    for (auto& [id, weak] : snapshot())
      if (auto w = weak.lock()) send(*w, ScaleFactorChanged{s});
  }

  void redraws() {
    for (auto& [id, weak] : snapshot()) {
      auto w = weak.lock();
      if (w && w->redraw) {
        w->redraw = false;
        send(*w, RedrawRequested{});
      }
    }
  }

  bool redraw_pending() {
    for (auto& [id, weak] : loop_.windows)
      if (auto w = weak.lock(); w && w->redraw) return true;
    return false;
  }

 private:
  // Handlers may close windows while we walk them.
  std::vector<std::pair<WindowId, std::weak_ptr<WindowState>>> snapshot() {
    return {loop_.windows.begin(), loop_.windows.end()};
  }
  LoopState& loop_;
  ApplicationHandler& handler_;
  ActiveEventLoop& active_;
};

}  // namespace

namespace {

// Sleeps until the X server has something for us or `timeout_ms` have passed, as SDL_WaitEventTimeout would,
// without the two pumps around its sleep: the pump after the wait does the reading. Events SDL already holds,
// or Xlib has already read, end the wait at once. No other thread pushes SDL events, so nothing else needs
// to wake this one.
void wait_for_x(Display* display, int timeout_ms) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || XPending(display) > 0) return;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  while (::poll(&fd, 1, timeout_ms) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::expected<void, std::string> EventLoop::run(ApplicationHandler& handler) {
  ActiveEventLoop active;
  Dispatcher dispatcher(*state_, handler, active);
  bool first = true;
  while (!active.exiting()) {
    SDL_Event e;
    bool have = false;
    if (!first && !dispatcher.redraw_pending()) {
      const ControlFlow flow = active.control_flow();
      if (flow.kind == ControlFlow::Kind::Wait) {
        have = SDL_WaitEvent(&e) == 1;
        if (!have) return std::unexpected(sdl_error("waiting for events failed"));
      } else if (flow.kind == ControlFlow::Kind::WaitUntil) {
        const auto left = flow.deadline - std::chrono::steady_clock::now();
        // Rounded up, so the loop never wakes just before its deadline and spins.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int timeout = static_cast<int>(std::min<long long>(ms, 1 << 30));
        if (ms > 0 && state_->x_display != nullptr) wait_for_x(state_->x_display, timeout);
        else if (ms > 0) have = SDL_WaitEventTimeout(&e, timeout) == 1;
      }
    }
    first = false;
    if (have) dispatcher.dispatch(e);
    // One pump takes in everything the server sent; SDL_PollEvent would pump again for every event, each
    // pump a few reads of the connection, which at 60 wake-ups a second are much of what an idle loop costs.
    SDL_PumpEvents();
    while (!active.exiting() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
      dispatcher.dispatch(e);
    if (active.exiting()) break;
    dispatcher.check_scale();
    dispatcher.redraws();
    if (active.exiting()) break;
    handler.about_to_wait(active);
  }
  return {};
}

}  // namespace orvl::window
