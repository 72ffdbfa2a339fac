#include "orvl/platform/window/pointer.hpp"

namespace orvl::window {
namespace {
bool inside(double x, double y, PhysicalSize size) {
  return x >= 0 && y >= 0 && x < static_cast<double>(size.width) && y < static_cast<double>(size.height);
}
}  // namespace

std::vector<WindowEvent> PointerTracker::moved(double x, double y, PhysicalSize window_size) {
  last_ = CursorMoved{x, y};
  inside_ = inside(x, y, window_size);
  if (inside_) leave_pending_ = gone_ = false;
  return {CursorMoved{x, y}};
}

std::vector<WindowEvent> PointerTracker::left() {
  inside_ = false;
  if (left_held_) {
    leave_pending_ = true;
    return {};
  }
  // SDL reports the leave again when it lets go of the pointer after a release that already said so.
  if (gone_) return {};
  gone_ = true;
  return {CursorLeft{}};
}

std::vector<WindowEvent> PointerTracker::entered() {
  inside_ = true;
  leave_pending_ = gone_ = false;
  return {};
}

std::vector<WindowEvent> PointerTracker::button(MouseButton which, ButtonState state, PhysicalSize window_size) {
  if (which != MouseButton::Left) return {MouseInput{state, which}};
  if (state == ButtonState::Pressed) {
    left_held_ = true;
    return {MouseInput{state, which}};
  }
  // A second release (the real one after one put in for a drag) is not news.
  if (!left_held_) return {};
  left_held_ = false;
  std::vector<WindowEvent> out{MouseInput{state, which}};
  const bool outside = last_ && !inside(last_->x, last_->y, window_size);
  if ((leave_pending_ || outside) && !gone_) {
    out.emplace_back(CursorLeft{});
    gone_ = true;
  }
  leave_pending_ = false;
  return out;
}

}  // namespace orvl::window
