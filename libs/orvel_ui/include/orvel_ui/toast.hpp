#pragma once
// The notification stack: short cards in the bottom-right corner of an area, each sliding in, counting down,
// pausing while the pointer rests on it, closable with its close button or by a swipe to the right, and
// sinking out when dismissed. The list lives with the application; draw_toasts runs its life cycle.

#include <cstdint>
#include <string>
#include <vector>

#include <orvl_gpu/geometry.hpp>

#include "orvel_ui/ui.hpp"

namespace orvl::ui {

inline constexpr std::size_t kToastSlots = 8;      // widget-id strings "toast0".."toast7", "toast_x0".."toast_x7"
inline constexpr std::size_t kMaxLiveToasts = 3;
inline constexpr uint32_t kToastMessageLines = 3;  // the message wraps onto this many lines, then the tooltip has it whole
inline constexpr float kToastDuration = 3.2f;      // seconds of unpaused countdown
inline constexpr uint32_t kMaxSpringSteps = 240;   // one second of 1/240 s sub-steps; dt is capped well below

struct Toast {
  uint64_t id = 0;         // given by push_toast, unique within the list's lifetime
  std::string title;       // first line
  std::string message;     // below the title, wrapped onto up to kToastMessageLines lines
  Rgba accent;             // accent bar and progress line
  uint64_t slot = 0;       // 0..7, selects the widget-id strings; no two toasts in the list share one while free slots exist
  bool placed = false;     // the spring position has been initialised
  float spring_y = 0;      // current top, pixels
  float spring_v = 0;      // spring velocity, pixels per second
  float enter = 0;         // entry progress 0..1, linear
  float exit = 0;          // exit progress 0..1, linear, counted once dismissed
  bool dismissed = false;  // leaving: no longer reacts, no longer takes a place in the stack
  float elapsed = 0;       // seconds counted toward duration
  float duration = kToastDuration;
  float drag_x = 0;        // swipe offset, pixels, never below 0
  bool held = false;       // this toast took the press that holds the pointer (slot ids outlive toasts)
};

struct ToastList {
  std::vector<Toast> toasts;  // in push order, oldest first
  uint64_t next_id = 0;
};

// Adds a toast, or restarts the newest live toast's countdown when its title and message are the same.
// Returns the toast's id; every call uses up one id.
uint64_t push_toast(ToastList& list, std::string title, std::string message, Rgba accent);
// Lays out, animates, hit-tests and draws the stack inside area, on kOverlayLayer. A toast that holds the
// pointer (pressed on its body or close button) gives it up when it is dismissed, so the toast that later
// takes its slot is not dragged or closed by that press.
void draw_toasts(Ui& ui, ToastList& list, Rect area);
// Removes dismissed toasts whose exit has finished, keeping the order of the rest.
void prune_toasts(ToastList& list);

// The number of spring sub-steps for a frame of dt seconds: ceil(240 dt), at least 1, at most kMaxSpringSteps.
uint32_t spring_steps(float dt);

}  // namespace orvl::ui
