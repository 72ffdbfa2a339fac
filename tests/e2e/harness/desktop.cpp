#include "desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <cstdio>
#include <vector>

#include "orvl/platform/fs.hpp"
#include "orvl/platform/process.hpp"
#include "wait.hpp"

namespace orvl::e2e {
namespace fs = std::filesystem;

namespace {

bool run_tool(std::vector<std::string> args) {
  platform::Command command;
  command.program = args.front();
  command.args.assign(args.begin() + 1, args.end());
  auto output = platform::run(command);
  if (!output || !output->status.success()) {
    std::fprintf(stderr, "%s failed: %s\n", args.front().c_str(),
                 output ? output->err.c_str() : output.error().c_str());
    return false;
  }
  return true;
}

// Xlib connections of the test itself, opened per use: the launcher's own are in other processes.
struct Connection {
  Display* d = XOpenDisplay(nullptr);
  ~Connection() {
    if (d != nullptr) XCloseDisplay(d);
  }
};

}  // namespace

std::unique_ptr<Desktop> Desktop::start(const Options& options) {
  // The test looks at windows of other processes, which may vanish at any moment: an X error then only means
  // "not there" and must not end the test the way Xlib's default handler would.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::unique_ptr<Desktop> desktop(new Desktop);
  desktop->server_ =
      testing::XServer::start({.window_manager = true, .width = options.width, .height = options.height});
  if (!desktop->server_) return nullptr;
  if (options.dpi != 96) {
    Connection c;
    if (c.d == nullptr) return nullptr;
    const std::string resources = "Xft.dpi:\t" + std::to_string(options.dpi) + "\n";
    XChangeProperty(c.d, DefaultRootWindow(c.d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(c.d, False);
  }
  return desktop;
}

Desktop::~Desktop() {
  winsys::close_thread_connection();  // before the server goes away, or Xlib ends this process
  // A failing test names its last screenshot; keep the folder then, so the picture can be looked at.
  if (!shot_file_.empty() && std::getenv("ORVL_E2E_KEEP_SHOTS") != nullptr) dir_.keep();
}

WindowHandle Desktop::wait_for_window(std::string_view title, std::chrono::milliseconds limit) const {
  WindowHandle found = 0;
  wait_until([&] { return (found = winsys::find_window(title)) != 0; }, limit);
  return found;
}

std::optional<ScreenRect> Desktop::screen_rect(WindowHandle window) const {
  Connection c;
  if (c.d == nullptr || window == 0) return std::nullopt;
  const auto geometry = winsys::window_geometry(window);
  if (!geometry) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(c.d, static_cast<Window>(window), DefaultRootWindow(c.d), 0, 0, &x, &y, &child))
    return std::nullopt;
  return ScreenRect{x, y, static_cast<int>(geometry->width), static_cast<int>(geometry->height)};
}

void Desktop::request_close(WindowHandle window) const {
  Connection c;
  if (c.d == nullptr) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(window);
  e.xclient.message_type = XInternAtom(c.d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(c.d, static_cast<Window>(window), False, NoEventMask, &e);
  XSync(c.d, False);
}

void Desktop::resize(WindowHandle window, int width, int height) const {
  run_tool({"xdotool", "windowsize", "--sync", std::to_string(window), std::to_string(width), std::to_string(height)});
}

std::string Desktop::window_class(WindowHandle window) const {
  Connection c;
  if (c.d == nullptr) return {};
  XClassHint hint{};
  if (XGetClassHint(c.d, static_cast<Window>(window), &hint) == 0) return {};
  std::string out = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return out;
}

std::vector<WindowHandle> Desktop::child_windows(WindowHandle parent, std::string_view prefix) const {
  std::vector<WindowHandle> found;
  Connection c;
  if (c.d == nullptr) return found;
  // Errors from windows vanishing meanwhile must not end the test: they only mean "not there".
  std::vector<Window> pending{static_cast<Window>(parent)};
  while (!pending.empty()) {
    const Window w = pending.back();
    pending.pop_back();
    Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(c.d, w, &root, &up, &kids, &n) == 0) continue;
    for (unsigned i = 0; i < n; ++i) {
      pending.push_back(kids[i]);
      if (auto title = winsys::window_title(kids[i]); title && title->starts_with(prefix)) found.push_back(kids[i]);
    }
    if (kids != nullptr) XFree(kids);
  }
  return found;
}

void Desktop::move_pointer(int x, int y) const {
  run_tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

void Desktop::click(int x, int y) const {
  move_pointer(x, y);
  // Held for a moment, as a finger does: a press and a release inside one frame of the program would be a
  // different input from what a person gives it.
  run_tool({"xdotool", "mousedown", "1", "sleep", "0.08", "mouseup", "1"});
}

void Desktop::press(int x, int y) const {
  move_pointer(x, y);
  run_tool({"xdotool", "mousedown", "1"});
}

void Desktop::release() const { run_tool({"xdotool", "mouseup", "1"}); }

image::Rgba8Image Desktop::screenshot() {
  shot_file_ = dir_ / ("shot-" + std::to_string(++shots_) + ".png");
  if (!run_tool({"import", "-display", display(), "-window", "root", "png:" + shot_file_.string()})) return {};
  auto bytes = platform::read_file(shot_file_);
  if (!bytes) return {};
  auto decoded = image::decode_image(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  return decoded ? std::move(*decoded) : image::Rgba8Image{};
}

}  // namespace orvl::e2e
