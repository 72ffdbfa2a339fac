// Xft.dpi, the scale factor's source on X11, read from the resource text with Xlib's own resource rules.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "orvl/platform/window/pointer.hpp"

namespace orvl::window {

std::optional<double> xft_dpi(const char* resources) {
  if (resources == nullptr) return std::nullopt;
  static std::once_flag init;
  // XrmInitialize has to run before any Xrm call, and call_once runs it only once, even across
  // threads.
  std::call_once(init, [] { XrmInitialize(); });
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  std::optional<double> dpi;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    // The size counts the trailing NUL, so one byte is dropped: "144" has size 4 and gives text
    // "144".
    const std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Text with no number, and values of 0 or less or 10000 and more, leave the result empty.
    if (end != text.c_str() && v > 0 && v < 10000) dpi = v;
  }
  XrmDestroyDatabase(db);
  return dpi;
}

double scale_factor_from_resources(const char* resources) {
  const auto dpi = xft_dpi(resources);
  // Xft.dpi 144 gives 144 / 96 = 1.5; a missing or rejected value gives 1.0.
  return dpi ? *dpi / 96.0 : 1.0;
}

}  // namespace orvl::window
