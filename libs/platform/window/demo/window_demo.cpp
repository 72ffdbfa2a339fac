// Opens a window and clears it on every redraw, to try the window layer by hand: resize it, move the
// pointer, turn the wheel; the right button steps through the cursor kinds; in a borderless window the
// top 48 logical pixels drag it.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvl/platform/window/window.hpp"

namespace {

using namespace orvl::window;

constexpr const char* kUsage =
    "usage: orvl-window-demo [--borderless] [--fixed] [--verbose] [--exit-after-ms N]\n"
    "Opens a 640 x 400 window and clears it. The right button steps through the seven cursor kinds;\n"
    "with --borderless the top 48 pixels drag the window. --exit-after-ms ends it after N milliseconds.\n";

// Handler that holds a shared reference to the window. `cursor` indexes the seven CursorIcon kinds
// in declaration order. `pointer_y` is -1 while the pointer is outside the window.
struct Demo : ApplicationHandler {
  Window window;
  bool borderless = false;
  bool verbose = false;
  int cursor = 0;
  // Last reported pointer y in physical pixels. CursorLeft resets it to -1, so the drag test fails
  // until a new move arrives.
  double pointer_y = -1;
  // The max time_point means no time limit; about_to_wait compares the clock against this.
  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();

  explicit Demo(Window w) : window(std::move(w)) {}

  // Prints only with --verbose, and flushes so each line shows at once even when stdout is piped.
  void log(const char* fmt, auto... args) {
    if (verbose) {
      std::printf(fmt, args...);
      std::fflush(stdout);
    }
  }

  void window_event(ActiveEventLoop& loop, WindowId, const WindowEvent& event) override {
    if (std::holds_alternative<CloseRequested>(event)) {
      loop.exit();
    } else if (auto* r = std::get_if<Resized>(&event)) {
      log("resized %u x %u\n", r->size.width, r->size.height);
      // The window surface must be refilled after a resize, so a redraw is asked for here.
      window.request_redraw();
    } else if (auto* m = std::get_if<CursorMoved>(&event)) {
      pointer_y = m->y;
      log("moved %.0f %.0f\n", m->x, m->y);
    } else if (std::holds_alternative<CursorLeft>(event)) {
      pointer_y = -1;
      log("left\n");
    } else if (auto* w = std::get_if<MouseWheel>(&event)) {
      if (auto* l = std::get_if<LineDelta>(&w->delta)) log("wheel %.2f lines\n", static_cast<double>(l->y));
    } else if (auto* b = std::get_if<MouseInput>(&event)) {
      log("button %d %s\n", static_cast<int>(b->button), b->state == ButtonState::Pressed ? "pressed" : "released");
      // Releases are logged above but do nothing else.
      if (b->state != ButtonState::Pressed) return;
      if (b->button == MouseButton::Right) {
        // Wraps after the last kind: 6 becomes (6 + 1) % 7 = 0, Default. The cast relies on
        // CursorIcon's enumerators running 0..6 in order.
        cursor = (cursor + 1) % 7;
        window.set_cursor(static_cast<CursorIcon>(cursor));
        log("cursor %d\n", cursor);
      } else if (b->button == MouseButton::Left && borderless && pointer_y >= 0 &&
                 pointer_y <= 48 * window.scale_factor()) {
        // The caption strip is 48 logical pixels, compared in physical ones: at scale 1.5 a press
        // at y <= 72 starts the drag. A failure is only logged.
        if (auto drag = window.drag_window(); !drag) log("drag: %s\n", drag.error().c_str());
      }
    } else if (auto* s = std::get_if<ScaleFactorChanged>(&event)) {
      log("scale %.3f\n", s->scale_factor);
    } else if (std::holds_alternative<RedrawRequested>(event)) {
      // Without a surface nothing is drawn for this redraw.
      SDL_Surface* surface = SDL_GetWindowSurface(window.sdl_window());
      if (surface == nullptr) return;
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x1b, 0x1d, 0x24));
      SDL_UpdateWindowSurface(window.sdl_window());
    }
  }

  void about_to_wait(ActiveEventLoop& loop) override {
    // Once the deadline set by --exit-after-ms has passed, the loop is ended here.
    if (std::chrono::steady_clock::now() >= end) {
      loop.exit();
      return;
    }
    // With no deadline the loop sleeps until events arrive. Otherwise it wakes at `end`, so the
    // exit check runs even when no events come.
    loop.set_control_flow(end == std::chrono::steady_clock::time_point::max() ? ControlFlow::wait()
                                                                              : ControlFlow::wait_until(end));
  }
};

}  // namespace

int main(int argc, char** argv) {
  WindowAttributes attributes;
  attributes.title = "ORVL window demo";
  attributes.inner_size = {640, 400};
  attributes.min_inner_size = LogicalSize{320, 200};
  bool verbose = false;
  long exit_after = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--borderless") {
      attributes.decorations = false;
    } else if (a == "--fixed") {
      attributes.resizable = false;
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--exit-after-ms" && i + 1 < argc) {
      exit_after = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown argument: %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  auto loop = EventLoop::create();
  if (!loop) {
    std::fprintf(stderr, "failed to create the event loop: %s\n", loop.error().c_str());
    return 1;
  }
  auto window = loop->create_window(attributes);
  if (!window) {
    std::fprintf(stderr, "failed to create the window: %s\n", window.error().c_str());
    return 1;
  }
  Demo demo(*window);
  // Kept on the handler so a left press knows whether the caption strip may drag the window.
  demo.borderless = !attributes.decorations;
  demo.verbose = verbose;
  if (exit_after >= 0) demo.end = std::chrono::steady_clock::now() + std::chrono::milliseconds(exit_after);
  // Asks for a first redraw so the window is cleared before any resize arrives.
  window->request_redraw();
  // Blocks until the handler calls exit(), on a close request or the deadline.
  if (auto r = loop->run(demo); !r) {
    std::fprintf(stderr, "event loop terminated with an error: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
