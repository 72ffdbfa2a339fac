// The window layer's SDL part, the same on every system; the system's own add-on is in system_<name>.cpp.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "cursors.hpp"
#include "state.hpp"

namespace orvl::window {
namespace detail {

// The entry leaves the loop's map first, and forget_window runs while the SDL window still exists.
// Each WindowState holds a shared_ptr to its LoopState, so this runs before ~LoopState calls
// SDL_Quit.
WindowState::~WindowState() {
  loop->windows.erase(id);
  if (sdl != nullptr) {
    forget_window(*this);
    SDL_DestroyWindow(sdl);
  }
}

}  // namespace detail

namespace {

using detail::LoopState;
using detail::WindowState;

// Set by EventLoop::create and cleared by ~LoopState or by a failed SDL_Init, so at most one loop
// exists at a time.
std::atomic<bool> g_loop_exists{false};

std::string sdl_error(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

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

// Negative sizes from SDL are clamped to zero before the unsigned cast.
PhysicalSize sdl_size(SDL_Window* w) {
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  return {static_cast<uint32_t>(std::max(0, width)), static_cast<uint32_t>(std::max(0, height))};
}

// Rounds to the nearest pixel and never returns less than one: 800 at scale 1.25 gives 1000, and 0
// at scale 2 gives 1.
uint32_t scaled(double logical, double scale) {
  return static_cast<uint32_t>(std::max(1.0, std::round(logical * scale)));
}

}  // namespace

// Frees the cursors that set_cursor made on demand (unused slots stay null), then shuts SDL down
// and clears the flag so EventLoop::create can succeed again.
detail::LoopState::~LoopState() {
  for (SDL_Cursor*& c : cursors)
    if (c != nullptr) SDL_FreeCursor(c);
  SDL_Quit();
  g_loop_exists = false;
}

// Four bytes per pixel: a 16 x 16 icon needs exactly 1024 bytes, and a zero width or height is
// refused.
std::expected<Icon, std::string> Icon::from_rgba(std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
    return std::unexpected("icon pixels do not match " + std::to_string(width) + " x " + std::to_string(height));
  return Icon{width, height, std::move(rgba)};
}

// ---- Window ----

WindowId Window::id() const { return state_->id; }
void Window::request_redraw() const { state_->redraw = true; }
PhysicalSize Window::inner_size() const { return sdl_size(state_->sdl); }

// Adds the system's frame to the inside size. An inside of 800 x 600 with a frame of 1, 1, 30, 1
// (left, right, top, bottom) gives 802 x 631. Both system add-ons return a zero frame when they
// cannot read one.
PhysicalSize Window::outer_size() const {
  const PhysicalSize inner = inner_size();
  const detail::FrameExtents f = detail::frame_extents(*state_);
  return {static_cast<uint32_t>(inner.width + f.left + f.right),
          static_cast<uint32_t>(inner.height + f.top + f.bottom)};
}

double Window::scale_factor() const { return state_->scale; }

std::optional<MonitorInfo> Window::current_monitor() const {
  const int index = SDL_GetWindowDisplayIndex(state_->sdl);
  SDL_Rect r;
  if (index < 0 || SDL_GetDisplayBounds(index, &r) != 0) return std::nullopt;
  return MonitorInfo{{r.x, r.y}, {static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h)}};
}

std::optional<PhysicalPosition> Window::outer_position() const { return detail::outer_position(*state_); }

void Window::set_outer_position(PhysicalPosition p) const {
  // SDL positions the inside of the window; the frame sits around it.
  const detail::FrameExtents f = detail::frame_extents(*state_);
  // Asking for 100, 100 with a frame of left 1 and top 30 places the inside at 101, 130.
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

// Cursors are made once per loop, in the slot indexed by the icon's enum value, and every window
// shares them. A failed creation leaves the slot null, so the next call tries again and the
// current cursor stays.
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
  // The pointer tracker's left-button state is checked first. The system add-on then starts the
  // move and queues a release for the button it hands over.
  if (!state_->pointer.left_held()) return std::unexpected("the left button is not held");
  return detail::drag_window(*state_);
}

NativeWindow Window::native() const { return detail::native_of(*state_); }
SDL_Window* Window::sdl_window() const { return state_->sdl; }

// ---- EventLoop ----

std::expected<EventLoop, std::string> EventLoop::create() {
  // exchange checks and claims the flag in one step, so a second create fails while the first loop
  // lives.
  if (g_loop_exists.exchange(true)) return std::unexpected("an event loop already exists");
  detail::prepare_video();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // The error text is taken before SDL_Quit, and clearing the flag lets a later create try
    // again.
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
  // The window is created hidden and at the unscaled size. The scale can only be read once the
  // native window is known, and the window is resized and prepared before it is shown.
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
  detail::refresh_native(*state);
  state->scale = detail::read_scale(*state_, *state);
  // The map only observes the state through a weak pointer; ~WindowState removes this entry.
  state_->windows[state->id] = state;
  const double s = state->scale;
  // Resized once the scale is known: 800 x 600 at scale 1.5 becomes 1200 x 900.
  SDL_SetWindowSize(sdl, static_cast<int>(scaled(a.inner_size.width, s)), static_cast<int>(scaled(a.inner_size.height, s)));
  if (a.min_inner_size)
    SDL_SetWindowMinimumSize(sdl, static_cast<int>(scaled(a.min_inner_size->width, s)),
                             static_cast<int>(scaled(a.min_inner_size->height, s)));
  if (a.icon) {
    // The row pitch is width times four, which matches from_rgba's size check. A failed surface
    // leaves the window without an icon.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(a.icon->rgba.data()), static_cast<int>(a.icon->width), static_cast<int>(a.icon->height), 32,
        static_cast<int>(a.icon->width * 4), SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
      SDL_SetWindowIcon(sdl, icon);
      SDL_FreeSurface(icon);
    }
  }
  // Runs before the first show, since X11 window managers read the class when the window maps.
  detail::prepare_window(*state, a);
  if (a.visible) SDL_ShowWindow(sdl);
  return Window(state);
}

namespace {

// Turns SDL events into window events for the handler and finds windows by SDL id in the loop's
// map. It sends nothing once the handler has asked to exit.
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
    // Null for an id that was never registered and for a window whose state is already gone.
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
          // Only marks the window; redraws() sends one RedrawRequested per pass however many
          // exposes arrived.
          case SDL_WINDOWEVENT_EXPOSED: w->redraw = true; break;
          case SDL_WINDOWEVENT_CLOSE: send(*w, CloseRequested{}); break;
          // The tracker may return no events: a leave while the left button is held is held back
          // until the release.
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
        // With a flipped direction SDL reports inverted values; multiplying by -1 gives the same
        // sign for the same physical scroll.
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        send(*w, MouseWheel{LineDelta{e.wheel.preciseX * flip, e.wheel.preciseY * flip}});
        break;
      }
      default: break;
    }
  }

  // Neither system's scale change reaches SDL's events: it is asked for when it may have changed.
  void check_scale() {
    if (!detail::scale_check_due(loop_)) return;
    for (auto& [id, weak] : snapshot()) {
      auto w = weak.lock();
      if (!w) continue;
      const double s = detail::read_scale(loop_, *w);
      if (s == w->scale) continue;
      w->scale = s;
      send(*w, ScaleFactorChanged{s});
    }
  }

  void redraws() {
    for (auto& [id, weak] : snapshot()) {
      auto w = weak.lock();
      if (w && w->redraw) {
        // Cleared before sending, so a request_redraw made inside the handler stays set for the
        // next pass.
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

// Each pass waits, drains every queued event, checks the scale, sends redraws, then calls
// about_to_wait. The loop ends when the handler asks to exit or when SDL's wait fails.
std::expected<void, std::string> EventLoop::run(ApplicationHandler& handler) {
  ActiveEventLoop active;
  Dispatcher dispatcher(*state_, handler, active);
  bool first = true;
  while (!active.exiting()) {
    SDL_Event e;
    bool have = false;
    // The first pass never sleeps, and neither does one with a redraw pending. A control flow
    // other than Wait or WaitUntil never sleeps either.
    if (!first && !dispatcher.redraw_pending()) {
      const ControlFlow flow = active.control_flow();
      if (flow.kind == ControlFlow::Kind::Wait) {
        have = SDL_WaitEvent(&e) == 1;
        // SDL_WaitEvent returns 0 only on failure, which ends the run with SDL's message.
        if (!have) return std::unexpected(sdl_error("waiting for events failed"));
      } else if (flow.kind == ControlFlow::Kind::WaitUntil) {
        const auto left = flow.deadline - std::chrono::steady_clock::now();
        // Rounded up, so the loop never wakes just before its deadline and spins.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        // A deadline 16.2 ms away waits 17 ms. One already passed gives 0 or less and no wait, and
        // the cap keeps the count inside an int.
        const int timeout = static_cast<int>(std::min<long long>(ms, 1 << 30));
        // True means the add-on already slept and left any events for the pump. On false, SDL
        // waits and may hand one event over in e, which is dispatched before the rest.
        if (ms > 0 && !detail::wait_for_events(*state_, timeout)) have = SDL_WaitEventTimeout(&e, timeout) == 1;
      }
    }
    first = false;
    if (have) dispatcher.dispatch(e);
    // One pump takes in everything the system sent; SDL_PollEvent would pump again for every event, each
    // pump a few reads of the X connection, which at 60 wake-ups a second are much of what an idle loop costs.
    SDL_PumpEvents();
    // Draining stops as soon as the handler exits; events left over stay queued.
    while (!active.exiting() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
      dispatcher.dispatch(e);
    // Checked again after each step that calls the handler, so no scale, redraw or about_to_wait
    // callback follows an exit.
    if (active.exiting()) break;
    dispatcher.check_scale();
    dispatcher.redraws();
    if (active.exiting()) break;
    handler.about_to_wait(active);
  }
  return {};
}

}  // namespace orvl::window
