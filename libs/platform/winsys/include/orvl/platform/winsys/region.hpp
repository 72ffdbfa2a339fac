#pragma once
// Window regions: the set of a window's pixels that it shows and that take pointer input. Built from
// rounded rectangles and ellipses the way a windowing system builds them, held as pixel rows so it can be
// tested point by point and handed to the X server as rectangles.
//
// A pixel (px, py) belongs to a shape when its centre (px + 0.5, py + 0.5) lies inside the shape. Shapes are
// given by edges that include the left and top edge and exclude the right and bottom one: the rectangle
// (0, 0, 4, 3) holds the pixels x 0..3, y 0..2.

#include <cstdint>
#include <memory>
#include <vector>

namespace orvl::winsys {

// A run of pixels in one row: x0 <= x < x1.
struct Span {
  int32_t x0 = 0;
  int32_t x1 = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// One rectangle of a region, as the X server takes it.
struct RegionRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// How a region was built: the shapes and differences it came from, for a system that builds its regions
// from the same shapes itself (Win32's GDI regions) instead of taking them as rectangles.
struct RegionShape {
  enum class Kind { Rectangle, RoundRect, Ellipse, Difference };
  Kind kind = Kind::Rectangle;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // Rectangle, RoundRect, Ellipse
  int32_t ellipse_width = 0, ellipse_height = 0;     // RoundRect
  std::shared_ptr<const RegionShape> kept, cut;      // Difference: kept without cut
};

class Region {
 public:
  Region() = default;
  // The pixels of the rectangle [left, right) x [top, bottom); swapped edges are put in order.
  static Region rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The rectangle [left, right) x [top, bottom) with its corners cut by quarter ellipses of the given full
  // width and height (clamped to the rectangle's size).
  static Region round_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipse_width,
                           int32_t ellipse_height);
  // The ellipse inscribed in [left, right) x [top, bottom).
  static Region ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // This region without the pixels of `other`.
  Region subtract(const Region& other) const;

  bool contains(int32_t px, int32_t py) const;
  bool empty() const { return rows_.empty(); }
  // The region as rectangles in rows from top to bottom, left to right within a row, equal rows merged into
  // one band (the X server's YX-banded order).
  std::vector<RegionRect> rectangles() const;
  // The spans of row y (empty when the row holds no pixel).
  const std::vector<Span>& row(int32_t y) const;
  // How this region was built; null for the empty region made by the default constructor.
  const std::shared_ptr<const RegionShape>& shape() const { return shape_; }

 private:
  std::shared_ptr<const RegionShape> shape_;
  int32_t top_ = 0;                     // y of rows_[0]
  std::vector<std::vector<Span>> rows_;  // each sorted, disjoint and non-touching; no empty rows at the ends
  void trim();
};

}  // namespace orvl::winsys
