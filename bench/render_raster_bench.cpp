// The CPU rasteriser (anti-aliased polygon fill into a float canvas) beside FreeType's smooth rasteriser
// filling the same outlines into an 8-bit coverage bitmap: a rounded rectangle, an even-odd ring of two
// rounded rectangles and a star, at the brand icon's size (96 px), a 256 px square and the 640 x 180
// fallback banner.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <numbers>
#include <vector>

#include <orvl_gpu/raster/canvas.hpp>

namespace {

using namespace orvl;
using namespace orvl::raster;

struct Shape {
  std::vector<Contour> contours;
  bool even_odd = false;
};

std::vector<Shape> scene(float w, float h) {
  const float m = std::min(w, h);
  std::vector<Shape> shapes;
  shapes.push_back({{rounded_rect_outline(0, 0, w, h, m * 0.2f)}, false});
  shapes.push_back({{rounded_rect_outline(w * 0.1f, h * 0.1f, w * 0.8f, h * 0.8f, m * 0.3f),
                     rounded_rect_outline(w * 0.2f, h * 0.2f, w * 0.6f, h * 0.6f, m * 0.2f)},
                    true});
  Contour star;
  for (int i = 0; i < 5; ++i) {
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    star.push_back({static_cast<float>(w / 2 + m * 0.3 * std::cos(a)), static_cast<float>(h / 2 + m * 0.3 * std::sin(a))});
  }
  shapes.push_back({{star}, false});
  return shapes;
}

void BM_Ours(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const std::vector<Shape> shapes = scene(static_cast<float>(w), static_cast<float>(h));
  for (auto _ : state) {
    RasterCanvas c = new_canvas(w, h);
    for (const Shape& s : shapes) fill_contours(c, s.contours, {1, 1, 1, 0.9f}, s.even_odd);
    benchmark::DoNotOptimize(c.pixels.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

struct FtOutline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  FT_Outline outline{};
};

FtOutline to_freetype(const Shape& s, uint32_t h) {
  FtOutline o;
  for (const Contour& c : s.contours) {
    for (const Point& p : c) {
      // 26.6 fixed point, y up.
      o.points.push_back({static_cast<FT_Pos>(std::lround(p.x * 64)),
                          static_cast<FT_Pos>(std::lround((static_cast<float>(h) - p.y) * 64))});
      o.tags.push_back(FT_CURVE_TAG_ON);
    }
    o.ends.push_back(static_cast<short>(o.points.size() - 1));
  }
  o.outline.n_points = static_cast<short>(o.points.size());
  o.outline.n_contours = static_cast<short>(o.ends.size());
  o.outline.points = o.points.data();
  o.outline.tags = o.tags.data();
  o.outline.contours = o.ends.data();
  o.outline.flags = s.even_odd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
  return o;
}

void BM_FreeType(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const std::vector<Shape> shapes = scene(static_cast<float>(w), static_cast<float>(h));
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    state.SkipWithError("FreeType did not start");
    return;
  }
  std::vector<FtOutline> outlines;
  for (const Shape& s : shapes) outlines.push_back(to_freetype(s, h));
  for (auto _ : state) {
    // One coverage bitmap per shape, as each fill of ours is one coverage pass blended into the canvas.
    std::vector<unsigned char> pixels(std::size_t{w} * h);
    for (FtOutline& o : outlines) {
      FT_Bitmap bm{};
      bm.rows = h;
      bm.width = w;
      bm.pitch = static_cast<int>(w);
      bm.buffer = pixels.data();
      bm.num_grays = 256;
      bm.pixel_mode = FT_PIXEL_MODE_GRAY;
      FT_Outline_Get_Bitmap(lib, &o.outline, &bm);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  FT_Done_FreeType(lib);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

void sizes(benchmark::internal::Benchmark* b) { b->Args({96, 96})->Args({256, 256})->Args({640, 180}); }

BENCHMARK(BM_Ours)->Apply(sizes);
BENCHMARK(BM_FreeType)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
