#include <orvl_gpu/raster/canvas.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace orvl::raster {

namespace {

// Vertical samples per pixel row; horizontal coverage is exact along each sample line.
constexpr int kSubScanlines = 16;
// Up to this many crossings an insertion sort beats the general sort.
constexpr std::size_t kInsertionSortLimit = 20;

struct Edge {
  float x0, y0, x1, y1;  // stored top to bottom: y0 < y1
  int dir;               // +1 when the contour runs downward along it, -1 upward
};

struct Crossing {
  float x;
  int dir;
};

// A key whose signed integer order is the IEEE total order of the float, so every value (infinities and
// NaNs included) has a place and the sort never sees an inconsistent comparison.
int32_t total_order_key(float f) {
  const auto bits = std::bit_cast<int32_t>(f);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

bool crossing_before(const Crossing& a, const Crossing& b) {
  return total_order_key(a.x) < total_order_key(b.x);
}

void sort_crossings(std::vector<Crossing>& xs) {
  if (xs.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < xs.size(); ++i) {
      const Crossing c = xs[i];
      std::size_t j = i;
      while (j > 0 && crossing_before(c, xs[j - 1])) {
        xs[j] = xs[j - 1];
        --j;
      }
      xs[j] = c;
    }
  } else {
    std::stable_sort(xs.begin(), xs.end(), crossing_before);
  }
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::vector<Edge> collect_edges(std::span<const Contour> contours) {
  std::vector<Edge> edges;
  for (const Contour& c : contours) {
    const std::size_t n = c.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point a = c[i];
      const Point b = c[(i + 1) % n];
      // An edge with a non-finite end would produce NaN crossings that fill to the canvas edge; such
      // edges draw nothing instead.
      if (!finite(a) || !finite(b)) continue;
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back({a.x, a.y, b.x, b.y, +1});
      else
        edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
  }
  return edges;
}

// Coverage of one row: the fractional ends of spans in `partial`, and whole pixels as a difference array
// in `whole` (+1 where a run of whole pixels starts, -1 past its end), summed once per row.
struct RowCoverage {
  std::vector<float> partial;
  std::vector<int32_t> whole;

  explicit RowCoverage(uint32_t width) : partial(std::size_t{width} + 1), whole(std::size_t{width} + 1) {}
  void clear() {
    std::fill(partial.begin(), partial.end(), 0.0f);
    std::fill(whole.begin(), whole.end(), 0);
  }
};

void add_span(RowCoverage& row, float o, float t, uint32_t width) {
  const auto w = static_cast<float>(width);
  if (std::isnan(o)) o = 0;
  if (std::isnan(t)) t = w;
  o = std::max(o, 0.0f);
  t = std::min(t, w);
  if (t <= o) return;
  const auto b = static_cast<std::size_t>(std::floor(o));
  const auto e = static_cast<std::size_t>(std::floor(t));
  if (b == e) {
    row.partial[b] += t - o;
    return;
  }
  row.partial[b] += static_cast<float>(b + 1) - o;
  if (b + 1 < e) {
    row.whole[b + 1] += 1;
    row.whole[e] -= 1;
  }
  if (e < width) row.partial[e] += t - static_cast<float>(e);
}

uint8_t to_byte(float v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, 0.0f, 255.0f);
  return static_cast<uint8_t>(std::lround(v));  // halves away from zero
}

}  // namespace

RasterCanvas new_canvas(uint32_t width, uint32_t height) {
  RasterCanvas c;
  c.width = width;
  c.height = height;
  c.pixels.assign(static_cast<std::size_t>(width) * height, CanvasPixel{0, 0, 0, 0});
  return c;
}

Contour rounded_rect_outline(float x, float y, float width, float height, float radius) {
  float r = std::isnan(radius) ? width / 2 : radius;
  r = std::min({r, width / 2, height / 2});
  r = std::max(r, 0.0f);
  if (std::isnan(r)) r = 0;

  struct Arc {
    float cx, cy, start;  // start in turns
  };
  const Arc arcs[4] = {
      {x + width - r, y + r, -0.25f},
      {x + width - r, y + height - r, 0.0f},
      {x + r, y + height - r, 0.25f},
      {x + r, y + r, 0.5f},
  };
  Contour out;
  out.reserve(kRoundedRectPoints);
  for (const Arc& arc : arcs) {
    for (int k = 0; k <= 16; ++k) {
      const float a = (static_cast<float>(k) * 0.25f * 0.0625f + arc.start) * 6.2831855f;
      out.push_back({arc.cx + r * std::cos(a), arc.cy + r * std::sin(a)});
    }
  }
  return out;
}

void fill_contours(RasterCanvas& canvas, std::span<const Contour> contours, Rgba color, bool even_odd) {
  if (canvas.width == 0 || canvas.height == 0) return;
  const std::vector<Edge> edges = collect_edges(contours);
  if (edges.empty()) return;

  RowCoverage row(canvas.width);
  std::vector<Crossing> xs;
  xs.reserve(edges.size());
  // The edges that reach into the current row, in their original order so the crossings sort the same.
  std::vector<Edge> row_edges;
  row_edges.reserve(edges.size());
  for (uint32_t y = 0; y < canvas.height; ++y) {
    const auto top = static_cast<float>(y);
    const float bottom = top + 1;
    row_edges.clear();
    for (const Edge& e : edges) {
      if (e.y0 < bottom && e.y1 > top) row_edges.push_back(e);
    }
    if (row_edges.empty()) continue;
    row.clear();
    for (int s = 0; s < kSubScanlines; ++s) {
      const float ys = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) / kSubScanlines;
      xs.clear();
      for (const Edge& e : row_edges) {
        if (e.y0 <= ys && ys < e.y1)
          xs.push_back({e.x0 + (e.x1 - e.x0) * ((ys - e.y0) / (e.y1 - e.y0)), e.dir});
      }
      if (xs.size() < 2) continue;
      sort_crossings(xs);
      int winding = 0;
      for (std::size_t k = 1; k < xs.size(); ++k) {
        winding += xs[k - 1].dir;
        const bool inside = even_odd ? (k % 2 == 1) : (winding != 0);
        if (inside) add_span(row, xs[k - 1].x, xs[k].x, canvas.width);
      }
    }
    CanvasPixel* pixels = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width;
    int32_t whole = 0;
    for (uint32_t x = 0; x < canvas.width; ++x) {
      whole += row.whole[x];
      const float covered = row.partial[x] + static_cast<float>(whole);
      const float u = std::clamp(covered / kSubScanlines, 0.0f, 1.0f) * color.a;
      if (!(u > 0)) continue;
      CanvasPixel& p = pixels[x];
      const float keep = 1 - u;
      p = {color.r * u + keep * p[0], color.g * u + keep * p[1], color.b * u + keep * p[2], u + keep * p[3]};
    }
  }
}

image::Rgba8Image canvas_to_rgba8(RasterCanvas&& canvas) {
  image::Rgba8Image img;
  img.width = canvas.width;
  img.height = canvas.height;
  img.pixels.resize(canvas.pixels.size() * 4);
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
    const CanvasPixel& p = canvas.pixels[i];
    uint8_t* out = &img.pixels[i * 4];
    const float a = p[3];
    if (a > 0) {
      for (int c = 0; c < 3; ++c) out[c] = to_byte(p[c] / a * 255.0f);
    } else {
      out[0] = out[1] = out[2] = 0;
    }
    out[3] = to_byte(a * 255.0f);
  }
  RasterCanvas consumed = std::move(canvas);
  (void)consumed;
  return img;
}

}  // namespace orvl::raster
