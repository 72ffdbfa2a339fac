#pragma once
// What the launcher's own code needs from its surroundings: a handful of window operations, the clock,
// starting a program that outlives us, and ending the process. The program passes the real ones; tests
// pass a recording window and hooks that record instead of acting, so every behaviour runs without a
// display and without the test process ending.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "orvl/platform/process.hpp"
#include "orvl/platform/window/window.hpp"

namespace orvl::launcher {

// The main window as the dispatcher, the message handling and the frame loop use it.
class LauncherWindow {
 public:
  virtual ~LauncherWindow() = default;
  // Asks for one redraw event; any number of requests before it comes give one.
  virtual void request_redraw() = 0;
  // The client area in physical pixels.
  virtual window::PhysicalSize inner_size() const = 0;
  virtual double scale_factor() const = 0;
  virtual void set_decorations(bool on) = 0;
  virtual void set_resizable(bool on) = 0;
  // Asks for a client area of this many physical pixels; the window keeps its place.
  virtual void request_inner_size(window::PhysicalSize size) = 0;
  virtual void set_cursor(window::CursorIcon icon) = 0;
  // Hands the window to the window manager to be moved with the pointer (borderless caption drag).
  virtual void drag_window() = 0;
  // De-iconifies the window and brings it to the front (a deep link arrived for it).
  virtual void restore_and_raise() = 0;
  // Takes the window off the screen at once (the process is about to end).
  virtual void hide() = 0;
  // Asks the event loop to end after the current turn.
  virtual void request_exit() = 0;
};

// Start a program detached from us; the error text says why it could not start.
using StartDetached = std::function<std::expected<void, std::string>(const platform::Command&)>;

// The process-wide operations, each replaceable. Empty members take the real behaviour.
struct LauncherHooks {
  std::function<std::chrono::steady_clock::time_point()> now;  // empty: the monotonic clock
  std::function<void(std::chrono::milliseconds)> sleep;        // empty: the thread sleeps
  // Ends the process with the code. The real one never returns; a test's records and returns.
  std::function<void(int)> exit_process;
  StartDetached start_detached;                                 // empty: platform::spawn_detached
  // True while the worker is inside the launcher's own file swap. Empty: the installer's flag.
  std::function<bool()> swap_in_progress;
};

// The hooks' effective behaviour (the real one for an empty member).
std::chrono::steady_clock::time_point hook_now(const LauncherHooks& hooks);
void hook_sleep(const LauncherHooks& hooks, std::chrono::milliseconds duration);
void hook_exit_process(const LauncherHooks& hooks, int code);
[[nodiscard]]
std::expected<void, std::string> hook_start_detached(const LauncherHooks& hooks, const platform::Command& command);
bool hook_swap_in_progress(const LauncherHooks& hooks);

}  // namespace orvl::launcher
