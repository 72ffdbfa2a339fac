#pragma once
// A small CPU rasteriser for generated pictures (brand mark, fallback banner): anti-aliased polygon fills
// on a canvas of premultiplied float pixels, converted to straight-alpha RGBA8 at the end.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/image/decode.hpp>

namespace orvl::raster {

// One pixel: premultiplied r, g, b, a.
using CanvasPixel = std::array<float, 4>;

struct RasterCanvas {
  std::vector<CanvasPixel> pixels;  // width x height, rows top first; all zero (transparent) when created
  uint32_t width = 0;
  uint32_t height = 0;
};

// A closed polygon in canvas pixels (y down); the last point joins the first.
using Contour = std::vector<Point>;

// Number of points in every rounded-rectangle outline: four arcs of 17.
inline constexpr std::size_t kRoundedRectPoints = 68;

RasterCanvas new_canvas(uint32_t width, uint32_t height);

// A clockwise (on screen) outline starting at the top edge's right end; the radius is limited to half the
// shorter side.
Contour rounded_rect_outline(float x, float y, float width, float height, float radius);

// Fills the shape made of all `contours` together (their edges are scanned as one, so an inner contour
// cuts a hole under the even-odd rule) with `color` (straight alpha), blending over what is there.
// even_odd false: non-zero winding.
void fill_contours(RasterCanvas& canvas, std::span<const Contour> contours, Rgba color, bool even_odd);

image::Rgba8Image canvas_to_rgba8(RasterCanvas&& canvas);

}  // namespace orvl::raster
