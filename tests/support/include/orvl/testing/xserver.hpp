#pragma once
// A private X server for tests: Xvfb on a display number it picks itself (so parallel tests never collide),
// optionally with the openbox window manager on it. Sets DISPLAY for the calling process, so everything
// opened afterwards (SDL, Xlib, child programs) talks to it. Stopped and cleaned up on destruction, and
// DISPLAY is put back as it was.

#include <sys/types.h>

#include <memory>
#include <string>

#include "orvl/testing/scoped_env.hpp"

namespace orvl::testing {

class XServer {
 public:
  struct Options {
    bool window_manager = false;  // start openbox and wait until it manages the screen
    int width = 1280;
    int height = 800;
  };
  // None (with the reason on stderr) when Xvfb or openbox cannot be started.
  static std::unique_ptr<XServer> start(const Options& options);
  static std::unique_ptr<XServer> start() { return start(Options{}); }
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  XServer() = default;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string display_;
  ScopedEnv display_env_;  // DISPLAY pointed at this server
};

}  // namespace orvl::testing
