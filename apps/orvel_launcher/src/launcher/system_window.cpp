/*
 * Forwards the launcher's window operations to a window-layer window. Restoring and raising go
 * through a separately found native handle, and hiding goes through the underlying SDL window. An
 * exit request only sets an atomic flag, which the event-loop handler reads through
 * exit_requested() to end the loop.
 */
#include "launcher/system_window.hpp"

#include <SDL.h>

namespace orvl::launcher {

SystemWindow::SystemWindow(window::Window window, winsys::WindowHandle own_handle)
    : window_(std::move(window)), own_handle_(own_handle) {}

void SystemWindow::request_redraw() { window_.request_redraw(); }
window::PhysicalSize SystemWindow::inner_size() const { return window_.inner_size(); }
double SystemWindow::scale_factor() const { return window_.scale_factor(); }
void SystemWindow::set_decorations(bool on) { window_.set_decorations(on); }
void SystemWindow::set_resizable(bool on) { window_.set_resizable(on); }
void SystemWindow::request_inner_size(window::PhysicalSize size) { window_.request_inner_size(size); }
void SystemWindow::set_cursor(window::CursorIcon icon) { window_.set_cursor(icon); }

void SystemWindow::drag_window() {
  // A drag the window manager refuses leaves the window where it is; nothing to report.
  (void)window_.drag_window();
}

void SystemWindow::restore_and_raise() {
  // A handle of 0 means the window was not found by its title, so restoring and raising do
  // nothing.
  if (own_handle_ == 0) return;
  // The window is restored before it is brought to the foreground, so a minimised window comes
  // back up first.
  winsys::restore_window(own_handle_);
  winsys::set_foreground_window(own_handle_);
}

void SystemWindow::hide() {
  // Without an SDL window behind it, hiding does nothing.
  if (SDL_Window* sdl = window_.sdl_window()) SDL_HideWindow(sdl);
}

void SystemWindow::request_exit() { exit_requested_.store(true); }

}  // namespace orvl::launcher
