// On X11: a private X server, and the window's pixels read back from it.
#include "window_pixels.hpp"

#include "orvl/testing/xserver.hpp"

// Last: Xlib's macros (None, Status, ...) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvl::testing {
namespace {

class X11Display : public TestDisplay {
 public:
  explicit X11Display(std::unique_ptr<XServer> server) : server_(std::move(server)) {}
  const std::string& name() const { return server_->display(); }

 private:
  std::unique_ptr<XServer> server_;
};

}  // namespace

std::unique_ptr<TestDisplay> TestDisplay::start() {
  auto server = XServer::start();
  if (!server) return nullptr;
  return std::make_unique<X11Display>(std::move(server));
}

std::optional<std::array<unsigned, 3>> window_pixel(const TestDisplay& display, const window::NativeWindow& window,
                                                    int x, int y) {
  Display* d = XOpenDisplay(static_cast<const X11Display&>(display).name().c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::array<unsigned, 3>> rgb;
  if (XImage* image = XGetImage(d, window.x11_window, x, y, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long p = XGetPixel(image, 0, 0);
    rgb = std::array<unsigned, 3>{static_cast<unsigned>((p >> 16) & 0xff), static_cast<unsigned>((p >> 8) & 0xff),
                                  static_cast<unsigned>(p & 0xff)};
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return rgb;
}

}  // namespace orvl::testing
