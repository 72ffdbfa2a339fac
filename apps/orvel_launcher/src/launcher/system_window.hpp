#pragma once
// The launcher's window operations on a real window of the window layer.

#include <atomic>

#include "launcher/host.hpp"
#include "orvl/platform/window/window.hpp"
#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::launcher {

class SystemWindow final : public LauncherWindow {
 public:
  // `own_handle` is the window's native handle found by its title (0 when not found): restoring and
  // raising go through it.
  SystemWindow(window::Window window, winsys::WindowHandle own_handle);

  void request_redraw() override;
  window::PhysicalSize inner_size() const override;
  double scale_factor() const override;
  void set_decorations(bool on) override;
  void set_resizable(bool on) override;
  void request_inner_size(window::PhysicalSize size) override;
  void set_cursor(window::CursorIcon icon) override;
  void drag_window() override;
  void restore_and_raise() override;
  void hide() override;
  void request_exit() override;

  // The event-loop handler ends the loop once this is true.
  bool exit_requested() const { return exit_requested_.load(); }
  const window::Window& window() const { return window_; }

 private:
  window::Window window_;
  winsys::WindowHandle own_handle_;
  std::atomic<bool> exit_requested_{false};
};

}  // namespace orvl::launcher
