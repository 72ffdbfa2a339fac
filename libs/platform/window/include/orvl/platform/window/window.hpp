#pragma once
// The window and event loop: SDL2 windows with a small add-on of the windowing system beneath for what SDL
// does not offer (the scale factor and its changes, dragging a borderless window by its caption, the frame
// around the window, the native window for embedding): Xlib on X11, Win32 on Windows.
//
// One EventLoop per process, on the main thread. Windows are created on it before or while it runs; the
// loop hands each window's events and, after each batch, an about-to-wait call to an ApplicationHandler,
// then sleeps as the handler's control flow says. Sizes and positions are physical pixels unless a name
// says logical; logical pixels are physical ones divided by the scale factor.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvl/platform/window/cursor.hpp"

struct SDL_Window;

namespace orvl::window {

struct PhysicalSize {
  uint32_t width = 0, height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct LogicalSize {
  double width = 0, height = 0;
};
struct PhysicalPosition {
  int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// A window icon: straight-alpha RGBA8 pixels, row by row.
struct Icon {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Fails when the buffer does not hold width x height pixels or a side is 0.
  [[nodiscard]]
  static std::expected<Icon, std::string> from_rgba(std::vector<uint8_t> rgba, uint32_t width, uint32_t height);
};

struct WindowAttributes {
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool decorations = true;  // frame and caption from the window manager
  bool visible = true;
  std::optional<Icon> icon;
  // The window's class (X11 WM_CLASS, name and class alike), which a dock matches with the program's
  // desktop entry; empty: the windowing system's default (the executable's file name).
  std::string app_class;
};

struct MonitorInfo {
  PhysicalPosition position;  // of the whole monitor, not its work area
  PhysicalSize size;
};

using WindowId = uint32_t;

// The window as the windowing system knows it, for calls made outside this layer.
struct NativeWindow {
  uint64_t x11_window = 0;      // 0 when the window is not an X11 window
  void* x11_display = nullptr;  // the layer's Display*, for use on the main thread only
  // The window as the window-system calls (winsys) take it: the X11 window id or the HWND; 0 when unknown.
  uint64_t handle = 0;
};

// Events of one window.
enum class ButtonState { Pressed, Released };
enum class MouseButton { Left, Right, Middle, Back, Forward, Other };
struct Resized {
  PhysicalSize size;
};
struct CloseRequested {};
struct CursorMoved {
  double x = 0, y = 0;  // may lie outside the window while a button is held
};
struct CursorLeft {};
struct LineDelta {
  float x = 0, y = 0;  // notches; y > 0 is the wheel turned away from the user
};
struct PixelDelta {
  double x = 0, y = 0;
};
struct MouseWheel {
  std::variant<LineDelta, PixelDelta> delta;
};
struct MouseInput {
  ButtonState state = ButtonState::Pressed;
  MouseButton button = MouseButton::Left;
};
struct ScaleFactorChanged {
  double scale_factor = 1;
};
struct RedrawRequested {};
using WindowEvent = std::variant<Resized, CloseRequested, CursorMoved, CursorLeft, MouseWheel, MouseInput,
                                 ScaleFactorChanged, RedrawRequested>;

namespace detail {
struct LoopState;
struct WindowState;
}  // namespace detail

// A shared reference to one window; the window closes when the last reference goes.
class Window {
 public:
  WindowId id() const;
  // Asks for one RedrawRequested; any number of requests before it is delivered give one.
  void request_redraw() const;
  PhysicalSize inner_size() const;
  // The inner size plus the window manager's frame, when it has told us its size.
  PhysicalSize outer_size() const;
  // Xft.dpi / 96 on X11 (1 when the resource is absent), the window's DPI / 96 on Windows.
  double scale_factor() const;
  [[nodiscard]] std::optional<MonitorInfo> current_monitor() const;
  [[nodiscard]] std::optional<PhysicalPosition> outer_position() const;
  void set_outer_position(PhysicalPosition position) const;
  void set_title(std::string_view title) const;
  std::string title() const;
  void set_decorations(bool decorations) const;
  void set_resizable(bool resizable) const;
  void request_inner_size(PhysicalSize size) const;
  void set_min_inner_size(std::optional<PhysicalSize> size) const;
  void set_cursor(CursorIcon icon) const;
  // Hands the window to the system to be moved with the pointer, as a press on a caption does
  // (_NET_WM_MOVERESIZE on X11, the caption's move loop on Windows). Call it on a left-button press. The
  // system takes the pointer until the button goes up and the release never reaches the window, so the
  // layer delivers a left release itself.
  [[nodiscard]] std::expected<void, std::string> drag_window() const;
  NativeWindow native() const;
  SDL_Window* sdl_window() const;

 private:
  friend class EventLoop;
  explicit Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::WindowState> state_;
};

// How the loop sleeps after about_to_wait.
struct ControlFlow {
  enum class Kind { Poll, Wait, WaitUntil };
  Kind kind = Kind::Wait;
  std::chrono::steady_clock::time_point deadline{};  // for WaitUntil
  static ControlFlow poll() { return {Kind::Poll, {}}; }
  static ControlFlow wait() { return {Kind::Wait, {}}; }
  static ControlFlow wait_until(std::chrono::steady_clock::time_point t) { return {Kind::WaitUntil, t}; }
};

// The loop as the handler sees it while it runs.
class ActiveEventLoop {
 public:
  void exit() { exiting_ = true; }
  bool exiting() const { return exiting_; }
  void set_control_flow(ControlFlow flow) { flow_ = flow; }
  ControlFlow control_flow() const { return flow_; }

 private:
  friend class EventLoop;
  bool exiting_ = false;
  ControlFlow flow_;
};

class ApplicationHandler {
 public:
  virtual ~ApplicationHandler() = default;
  virtual void window_event(ActiveEventLoop& loop, WindowId window, const WindowEvent& event) = 0;
  // After every batch of events and redraws, before the loop sleeps.
  virtual void about_to_wait(ActiveEventLoop& loop) { (void)loop; }
};

class EventLoop {
 public:
  // Fails when the video system cannot start (no display) or another loop exists.
  [[nodiscard]] static std::expected<EventLoop, std::string> create();
  EventLoop(EventLoop&&) noexcept;
  EventLoop& operator=(EventLoop&&) noexcept;
  ~EventLoop();

  [[nodiscard]] std::expected<Window, std::string> create_window(const WindowAttributes& attributes);
  // Runs until the handler calls exit(). An error means the windowing system failed under the loop.
  [[nodiscard]] std::expected<void, std::string> run(ApplicationHandler& handler);

 private:
  explicit EventLoop(std::shared_ptr<detail::LoopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::LoopState> state_;
};

}  // namespace orvl::window
