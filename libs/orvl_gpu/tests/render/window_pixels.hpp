#pragma once
// What the window surface test needs of the system beneath, one file per system (window_pixels_<name>.cpp):
// a display of the test's own, and the colour of a window's pixel as the system shows it.
#include <array>
#include <memory>
#include <optional>

#include <orvl/platform/window/window.hpp>

namespace orvl::testing {

class TestDisplay {
 public:
  virtual ~TestDisplay() = default;
  // None (with the reason on stderr) when no display can be had.
  static std::unique_ptr<TestDisplay> start();
};

// Red, green and blue of the pixel (x, y) of the window's inside; none when it cannot be read.
std::optional<std::array<unsigned, 3>> window_pixel(const TestDisplay& display, const window::NativeWindow& window,
                                                    int x, int y);

}  // namespace orvl::testing
