// A stand-in for scrcpy. "--version" prints a version line and exits 0. Anything else opens a window (X11
// on Linux, Win32 on Windows) with the requested title (--window-title), place (--window-x, --window-y)
// and size (--window-width, --window-height), without decorations when --window-borderless is given, and
// stays until killed.
//
// Environment:
//   ORVL_FAKE_SCRCPY_LOG           append one line per start: the process id, then each argument, tab-separated
//   ORVL_FAKE_SCRCPY_EXIT_AFTER_MS exit by itself (status 1) after that many milliseconds, as scrcpy does
//                                  when the phone is unplugged

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_scrcpy_window.hpp"
#include "fake_system.hpp"

namespace {

long number(const std::string& text, long fallback) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' ? v : fallback;
}

}  // namespace

int main() {
  orvl::fakes::binary_std_streams();
  const std::vector<std::string> args = orvl::fakes::arguments();
  for (const auto& a : args) {
    if (a == "--version") {
      std::puts("scrcpy 2.4 (stand-in)");
      return 0;
    }
    if (a == "--help") {
      std::puts(
          "usage: scrcpy [--serial S] [--window-title T] [--window-x X] [--window-y Y] "
          "[--window-width W] [--window-height H] [--window-borderless] [other scrcpy options]");
      return 0;
    }
  }
  if (const auto log = orvl::fakes::env("ORVL_FAKE_SCRCPY_LOG")) {
    std::string line = std::to_string(orvl::fakes::own_pid());
    for (const auto& a : args) line += '\t' + a;
    orvl::fakes::append(orvl::fakes::utf8_path(*log), line + '\n');
  }

  orvl::fakes::MirrorWindow w;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--window-title" && has_value) w.title = args[++i];
    else if (args[i] == "--window-x" && has_value) w.x = number(args[++i], w.x);
    else if (args[i] == "--window-y" && has_value) w.y = number(args[++i], w.y);
    else if (args[i] == "--window-width" && has_value) w.width = number(args[++i], w.width);
    else if (args[i] == "--window-height" && has_value) w.height = number(args[++i], w.height);
    else if (args[i] == "--window-borderless") w.borderless = true;
  }
  if (const auto e = orvl::fakes::env("ORVL_FAKE_SCRCPY_EXIT_AFTER_MS")) w.exit_after_ms = number(*e, -1);
  return orvl::fakes::show_mirror_window(w);
}
