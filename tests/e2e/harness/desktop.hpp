#pragma once
// The screen a person would sit at, for the end-to-end tests: a private X server with openbox (and a chosen
// Xft.dpi, the scale factor the launcher reads), real pointer events through xdotool, screenshots through
// ImageMagick's import decoded with the project's own decoder, and the window queries a test needs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvl/platform/winsys/winsys.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "orvl/testing/xserver.hpp"
#include "orvl_gpu/image/decode.hpp"

namespace orvl::e2e {

using winsys::WindowHandle;

// A rectangle on the screen, in root-window pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int centre_x() const { return x + width / 2; }
  int centre_y() const { return y + height / 2; }
};

class Desktop {
 public:
  struct Options {
    int dpi = 96;  // Xft.dpi on the server before anything starts: 120 gives the launcher a scale of 1.25
    int width = 1280;   // the screen's size in pixels
    int height = 800;
  };
  // None, with the reason on standard error, when the X server or openbox cannot start.
  static std::unique_ptr<Desktop> start(const Options& options);
  ~Desktop();

  const std::string& display() const { return server_->display(); }

  // The topmost top-level window with exactly this title, waiting up to `limit`; 0 when none came.
  WindowHandle wait_for_window(std::string_view title, std::chrono::milliseconds limit) const;
  // Where the window's inside is on the screen, none when it is gone.
  std::optional<ScreenRect> screen_rect(WindowHandle window) const;
  // What the window manager's close button does: WM_DELETE_WINDOW sent to the window.
  void request_close(WindowHandle window) const;
  // What dragging the window's border does: asks for a new inside size.
  void resize(WindowHandle window, int width, int height) const;
  // The window's class (WM_CLASS, its class part), as "xprop WM_CLASS" shows it; empty when it has none.
  std::string window_class(WindowHandle window) const;
  // Windows inside `parent` (re-parented into it) whose title begins with `prefix`.
  std::vector<WindowHandle> child_windows(WindowHandle parent, std::string_view prefix) const;

  // Real pointer events (XTEST, through xdotool), at screen coordinates.
  void move_pointer(int x, int y) const;
  void click(int x, int y) const;
  void press(int x, int y) const;
  void release() const;

  // The whole screen as it is now; also kept as `last_screenshot_file()` for a failing test to show.
  image::Rgba8Image screenshot();
  const std::filesystem::path& last_screenshot_file() const { return shot_file_; }

 private:
  Desktop() = default;
  std::unique_ptr<testing::XServer> server_;
  orvl::testing::TempDir dir_{"orvl-e2e-shots"};  // screenshots
  std::filesystem::path shot_file_;  // the latest one
  int shots_ = 0;
};

}  // namespace orvl::e2e
