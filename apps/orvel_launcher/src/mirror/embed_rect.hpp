#pragma once
// Where the mirrored phone window sits inside the main window.

#include <cstdint>

namespace orvl::mirror {

// In physical pixels of the main window's client area, origin top-left.
struct EmbedRect {
  int32_t x = 0;              // left edge
  int32_t y = 0;              // top edge
  int32_t width = 0;
  int32_t height = 0;
  int32_t corner_radius = 0;  // of the visible shape
  bool visible = false;       // whether the window is shown at all
  friend bool operator==(const EmbedRect&, const EmbedRect&) = default;
};

}  // namespace orvl::mirror
