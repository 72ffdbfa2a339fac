#pragma once
// The fake scrcpy's window, one file per system: fake_scrcpy_x11.cpp, fake_scrcpy_win32.cpp.

#include <string>

namespace orvl::fakes {

struct MirrorWindow {
  std::string title = "scrcpy";  // UTF-8
  long x = 0, y = 0, width = 240, height = 538;
  bool borderless = false;
  long exit_after_ms = -1;  // < 0: stays until killed
};

// Opens the window and serves it; returns the exit status: 1 when it left by itself (exit_after_ms) or
// could not open the window.
int show_mirror_window(const MirrorWindow& window);

}  // namespace orvl::fakes
