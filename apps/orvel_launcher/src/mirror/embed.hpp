#pragma once
// The mirrored phone window (scrcpy's, another process's) turned into a child of the main window: found by
// its title, re-parented, shaped as a phone screen (rounded corners, a hole where the front camera sits)
// and placed over the phone pane.

#include <cstdint>
#include <optional>
#include <string_view>

#include "mirror/embed_rect.hpp"
#include "orvl/platform/winsys/region.hpp"
#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::mirror {

using WindowHandle = winsys::WindowHandle;

// The camera hole's bounding box in window pixels: fixed fractions of the window's size (a 1080 x 2424
// screen has it at 500, 50 to 577, 127), each computed in float and rounded half away from zero.
struct CameraHole {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CameraHole&, const CameraHole&) = default;
};
CameraHole camera_hole(int32_t width, int32_t height);

// The full width and height of the corner ellipses for a corner radius: twice the radius, at least 8.
int32_t corner_ellipse_size(int32_t corner_radius);

// The visible shape of a width x height mirror window: the rounded rectangle from (1, 1) to (width, height)
// without the camera hole.
winsys::Region mirror_region(int32_t width, int32_t height, int32_t corner_radius);

// What placing a rectangle does: show the window shaped at the rectangle, or hide it (a rectangle that is
// not visible, or 10 pixels or less on a side, is hidden).
struct ShownPlacement {
  int32_t x = 0, y = 0, width = 0, height = 0, corner_radius = 0;
};
[[nodiscard]] std::optional<ShownPlacement> placement_for(const EmbedRect& rect);

// A visible top-level window titled exactly `title` that belongs to the process `owner_pid`, or 0. A window
// of any other process with the same title is never taken.
WindowHandle find_mirror_window(std::string_view title, uint32_t owner_pid);
// Makes `child` a tool window without a frame inside `parent`.
void embed_mirror_window(WindowHandle child, WindowHandle parent);
// Shapes, moves and shows the window at `rect`, or hides it.
void place_mirror_window(WindowHandle window, const EmbedRect& rect);

}  // namespace orvl::mirror
