#pragma once
// The pointer rules the window layer adds on top of SDL's events: while the left button is held the
// pointer stays with the window (positions outside it are still reported and "left" waits for the
// release), and a release the window never saw (a caption drag) can be put in.

#include <optional>
#include <vector>

#include "orvl/platform/window/window.hpp"

namespace orvl::window {

class PointerTracker {
 public:
  std::vector<WindowEvent> moved(double x, double y, PhysicalSize window_size);
  std::vector<WindowEvent> left();
  std::vector<WindowEvent> entered();
  std::vector<WindowEvent> button(MouseButton button, ButtonState state, PhysicalSize window_size);
  bool left_held() const { return left_held_; }

 private:
  bool left_held_ = false;
  bool leave_pending_ = false;  // the pointer left while the button was held
  bool inside_ = true;
  bool gone_ = false;           // "left" was reported and the pointer has not come back since
  std::optional<CursorMoved> last_;
};

// X11 only: Xft.dpi from an X resource string (the RESOURCE_MANAGER text); none when absent or not a positive number.
[[nodiscard]] std::optional<double> xft_dpi(const char* resources);
// The scale factor for a resource string: Xft.dpi / 96, or 1.
double scale_factor_from_resources(const char* resources);

}  // namespace orvl::window
