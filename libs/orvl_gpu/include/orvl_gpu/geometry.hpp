#pragma once
// Plain geometry and colour records shared by the draw list, the renderer, the text engine and the toolkit.
// Everything is in physical window pixels, origin top-left, unless a field says otherwise.

#include <cstdint>

namespace orvl {

// A colour with straight alpha, each channel 0..1; the shaders premultiply.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Point {
  float x = 0, y = 0;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

// A clip rectangle by its edges; a pixel is drawn when its centre lies inside, edges included.
struct Bounds {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Normalised texture coordinates of a rectangle inside a texture.
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// An image uploaded to the renderer; stays valid for the renderer's lifetime.
struct ImageHandle {
  uint32_t index = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace orvl
