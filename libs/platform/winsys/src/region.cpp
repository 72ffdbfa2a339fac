/*
 * Builds regions as one sorted span list per pixel row: each factory records its shape for systems
 * that rebuild it, puts the edges in order, then fills the rows whose pixel centres pass its test.
 * trim then drops empty rows at both ends, so top_ stays the y of the first non-empty row.
 * subtract cuts spans row by row against the other region's rows, and rectangles folds runs of
 * equal rows into YX bands. Everything reads rows through row(), which answers rows outside the
 * stored range with an empty list.
 */
#include "orvl/platform/winsys/region.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvl::winsys {
namespace {

// Returned by row() for rows the region does not store, so the returned reference stays valid
// after the call.
const std::vector<Span> kNoSpans;

// The pixels whose centres lie in [a, b): the first is ceil(a - 0.5), the end is ceil(b - 0.5).
int32_t first_centre_at_or_after(double a) { return static_cast<int32_t>(std::ceil(a - 0.5)); }

}  // namespace

const std::vector<Span>& Region::row(int32_t y) const {
  if (y < top_ || y - top_ >= static_cast<int64_t>(rows_.size())) return kNoSpans;
  return rows_[static_cast<size_t>(y - top_)];
}

bool Region::contains(int32_t px, int32_t py) const {
  for (const Span& s : row(py))
    if (px >= s.x0 && px < s.x1) return true;
  return false;
}

void Region::trim() {
  size_t first = 0;
  while (first < rows_.size() && rows_[first].empty()) ++first;
  size_t last = rows_.size();
  while (last > first && rows_[last - 1].empty()) --last;
  // Every row is empty: the region becomes the default empty one, with top_ back at 0.
  if (first == last) {
    rows_.clear();
    top_ = 0;
    return;
  }
  // The tail goes first so that `last` still indexes the vector as it was.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(last), rows_.end());
  rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(first));
  top_ += static_cast<int32_t>(first);
}

static std::shared_ptr<const RegionShape> make_shape(RegionShape::Kind kind, int32_t left, int32_t top, int32_t right,
                                                     int32_t bottom, int32_t ew = 0, int32_t eh = 0) {
  auto s = std::make_shared<RegionShape>();
  s->kind = kind;
  s->left = left, s->top = top, s->right = right, s->bottom = bottom;
  s->ellipse_width = ew, s->ellipse_height = eh;
  return s;
}

Region Region::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Region r;
  // The shape keeps the edges as given, before the swap, so GDI receives the caller's own
  // arguments.
  r.shape_ = make_shape(RegionShape::Kind::Rectangle, left, top, right, bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return r;
  r.top_ = top;
  // The height is taken in 64 bits. Example: rectangle(0, 0, 4, 3) sets top_ 0 and three rows of
  // {0, 4}.
  r.rows_.assign(static_cast<size_t>(static_cast<int64_t>(bottom) - top), std::vector<Span>{Span{left, right}});
  return r;
}

Region Region::round_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipse_width,
                          int32_t ellipse_height) {
  Region r;
  r.shape_ = make_shape(RegionShape::Kind::RoundRect, left, top, right, bottom, ellipse_width, ellipse_height);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return r;
  const double w = static_cast<double>(right) - left;
  const double h = static_cast<double>(bottom) - top;
  // Corner radii; a non-positive ellipse size means square corners.
  const double rx = std::clamp(static_cast<double>(ellipse_width), 0.0, w) / 2.0;
  const double ry = std::clamp(static_cast<double>(ellipse_height), 0.0, h) / 2.0;
  r.top_ = top;
  r.rows_.resize(static_cast<size_t>(h));
  for (size_t i = 0; i < r.rows_.size(); ++i) {
    const double cy = static_cast<double>(top) + static_cast<double>(i) + 0.5;
    double inset = 0;  // how far the shape's edge lies inside the rectangle's on this line
    // Example: round_rect(0, 0, 10, 10, 4, 4) has rx = ry = 2. Row 0 has cy 0.5, dy 1.5, t 0.75
    // and inset about 0.68. That gives x0 = ceil(0.18) = 1 and x1 = floor(8.82) + 1 = 9, so the
    // span is {1, 9}.
    if (rx > 0 && ry > 0) {
      double dy = 0;
      if (cy < top + ry) dy = (top + ry) - cy;
      else if (cy > bottom - ry) dy = cy - (bottom - ry);
      if (dy > 0) {
        const double t = dy / ry;
        inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - t * t));
      }
    }
    // Centres cx with left + inset <= cx <= right - inset; the right end is inclusive on the arc (a centre
    // exactly on the ellipse is inside) but exclusive on the straight edge.
    const int32_t x0 = first_centre_at_or_after(left + inset);
    // On a straight edge ceil(right - 0.5) is right itself. On the arc, floor + 1 keeps a centre
    // lying exactly on the ellipse.
    int32_t x1 = inset > 0 ? static_cast<int32_t>(std::floor(right - inset - 0.5)) + 1
                           : first_centre_at_or_after(static_cast<double>(right));
    if (x1 > x0) r.rows_[i].push_back(Span{x0, x1});
  }
  r.trim();
  return r;
}

Region Region::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Region r;
  r.shape_ = make_shape(RegionShape::Kind::Ellipse, left, top, right, bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return r;
  const double cx = (static_cast<double>(left) + right) / 2.0;
  const double cy = (static_cast<double>(top) + bottom) / 2.0;
  const double rx = (static_cast<double>(right) - left) / 2.0;
  const double ry = (static_cast<double>(bottom) - top) / 2.0;
  r.top_ = top;
  r.rows_.resize(static_cast<size_t>(static_cast<int64_t>(bottom) - top));
  for (size_t i = 0; i < r.rows_.size(); ++i) {
    const double py = static_cast<double>(top) + static_cast<double>(i) + 0.5;
    const double t = (py - cy) / ry;
    // The row's centre lies above or below the ellipse; the row stays empty and trim removes it.
    if (t * t > 1.0) continue;
    const double half = rx * std::sqrt(1.0 - t * t);
    // Centres with |px - cx| <= half.
    const int32_t x0 = first_centre_at_or_after(cx - half);
    // Example: ellipse(0, 0, 4, 4). Row 0 has half about 1.32, giving {1, 3}. Row 1 has half about
    // 1.94, giving {0, 4}.
    const int32_t x1 = static_cast<int32_t>(std::floor(cx + half - 0.5)) + 1;
    if (x1 > x0) r.rows_[i].push_back(Span{x0, x1});
  }
  r.trim();
  return r;
}

Region Region::subtract(const Region& other) const {
  Region r = *this;
  // The shape becomes a difference only when both sides have one; otherwise the copy keeps this
  // region's shape.
  if (shape_ && other.shape_) {
    auto d = std::make_shared<RegionShape>();
    d->kind = RegionShape::Kind::Difference;
    d->kept = shape_;
    d->cut = other.shape_;
    r.shape_ = d;
  }
  for (size_t i = 0; i < r.rows_.size(); ++i) {
    const auto& cut = other.row(r.top_ + static_cast<int32_t>(i));
    if (cut.empty()) continue;
    std::vector<Span> out;
    // s is a copy whose start moves past each cut it meets; sorted cut spans let one pass do it.
    // Example: s {0, 10} cut by {2, 4} and {6, 7} gives {0, 2}, {4, 6} and {7, 10}.
    for (Span s : r.rows_[i]) {
      for (const Span& c : cut) {
        if (c.x1 <= s.x0 || c.x0 >= s.x1) continue;
        if (c.x0 > s.x0) out.push_back(Span{s.x0, c.x0});
        s.x0 = std::max(s.x0, c.x1);
        if (s.x0 >= s.x1) break;
      }
      if (s.x0 < s.x1) out.push_back(s);
    }
    r.rows_[i] = std::move(out);
  }
  // Rows the cut emptied at either end are dropped.
  r.trim();
  return r;
}

std::vector<RegionRect> Region::rectangles() const {
  std::vector<RegionRect> out;
  size_t i = 0;
  while (i < rows_.size()) {
    size_t j = i + 1;
    while (j < rows_.size() && rows_[j] == rows_[i]) ++j;
    const int32_t y = top_ + static_cast<int32_t>(i);
    const int32_t height = static_cast<int32_t>(j - i);
    // Each span of the band's first row becomes one rectangle as tall as the band.
    for (const Span& s : rows_[i]) out.push_back(RegionRect{s.x0, y, s.x1 - s.x0, height});
    i = j;
  }
  return out;
}

}  // namespace orvl::winsys
