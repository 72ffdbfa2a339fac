#include <orvl_gpu/render/frame_plan.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace orvl {

namespace {

template <typename T>
void append(std::vector<T>& dst, const std::vector<T>& src, InstanceRange& range) {
  range.start = static_cast<uint32_t>(dst.size());
  dst.insert(dst.end(), src.begin(), src.end());
  range.end = static_cast<uint32_t>(dst.size());
}

uint32_t at_least_one(uint32_t v) { return v == 0 ? 1 : v; }

uint64_t area(const PixelRect& r) { return uint64_t(r.x1 - r.x0) * (r.y1 - r.y0); }

PixelRect hull(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Merges rectangles whose hull costs no more than the two apart (they overlap or nearly), and all of them
// into one when many remain: one draw per rectangle, each shading its own pixels.
void merge(std::vector<PixelRect>& rects) {
  constexpr std::size_t kMaxRects = 8;
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < rects.size() && !merged; ++j) {
        const PixelRect h = hull(rects[i], rects[j]);
        if (area(h) > area(rects[i]) + area(rects[j])) continue;
        rects[i] = h;
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
  }
  if (rects.size() <= kMaxRects) return;
  for (std::size_t i = 1; i < rects.size(); ++i) rects[0] = hull(rects[0], rects[i]);
  rects.resize(1);
}

// The pixels of a `to` target that pixels [x0, x1) x [y0, y1) of a `from` target read, when each reads `to`
// in proportion to its own position and up to `reach` pixels of `to` around it; two more on each side
// for the bilinear footprint and rounding.
PixelRect map_rect(float x0, float y0, float x1, float y1, TargetSize from, TargetSize to, float reach) {
  const float sx = float(to.width) / float(from.width), sy = float(to.height) / float(from.height);
  auto clampf = [](float v, uint32_t n) { return static_cast<uint32_t>(std::clamp(v, 0.0f, float(n))); };
  return {clampf(std::floor(x0 * sx - reach - 2), to.width), clampf(std::floor(y0 * sy - reach - 2), to.height),
          clampf(std::ceil(x1 * sx + reach + 2), to.width), clampf(std::ceil(y1 * sy + reach + 2), to.height)};
}

std::vector<PixelRect> map_rects(const std::vector<PixelRect>& rects, TargetSize from, TargetSize to, float reach) {
  std::vector<PixelRect> out;
  for (const PixelRect& r : rects) out.push_back(map_rect(float(r.x0), float(r.y0), float(r.x1), float(r.y1), from, to, reach));
  merge(out);
  return out;
}

}  // namespace

void gather_instances(const DrawList& list, FrameScratch& s, FrameRanges& ranges) {
  s.rects.clear();
  s.paths.clear();
  s.icons.clear();
  s.images.clear();
  s.blurs.clear();
  ranges.blur = false;
  ranges.scene_layers = 2;
  for (std::size_t l = 0; l < kLayerCount; ++l) {
    const DrawLayer& layer = list.layers[l];
    append(s.blurs, layer.blurs, ranges.at(InstanceKind::Blurs, l));
    append(s.rects, layer.rects, ranges.at(InstanceKind::Rects, l));
    append(s.paths, layer.paths, ranges.at(InstanceKind::Paths, l));
    InstanceRange& images = ranges.at(InstanceKind::Images, l);
    images.start = static_cast<uint32_t>(s.images.size());
    for (const ImageDraw& d : layer.images) s.images.push_back(d.quad);
    images.end = static_cast<uint32_t>(s.images.size());
    append(s.icons, layer.icons, ranges.at(InstanceKind::Icons, l));
    if (!ranges.blur && !layer.blurs.empty()) {
      ranges.blur = true;
      ranges.scene_layers = l;
    }
  }
}

uint64_t grown_capacity(uint64_t capacity, uint64_t bytes) {
  if (capacity >= bytes) return capacity;
  return std::bit_ceil(bytes);
}

BlurScissors blur_scissors(const std::vector<RectIn>& windows, const BlurTargetSizes& sizes) {
  const TargetSize screen = sizes.scene;
  std::vector<PixelRect> result;
  for (const RectIn& w : windows) {
    // The window's quad (its box grown by one pixel and its softness), within its clip, on the screen.
    const float pad = 1 + std::max(w.params.z, 0.0f);
    float x0 = std::max(w.rect.x - pad, w.bounds.x0 - 1), y0 = std::max(w.rect.y - pad, w.bounds.y0 - 1);
    float x1 = std::min(w.rect.x + w.rect.w + pad, w.bounds.x1 + 1), y1 = std::min(w.rect.y + w.rect.h + pad, w.bounds.y1 + 1);
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
      x0 = 0, y0 = 0, x1 = float(screen.width), y1 = float(screen.height);
    }
    x0 = std::max(x0, 0.0f), y0 = std::max(y0, 0.0f);
    x1 = std::min(x1, float(screen.width)), y1 = std::min(y1, float(screen.height));
    if (!(x0 < x1 && y0 < y1)) continue;
    // The window reads the result at its own position (bilinear).
    result.push_back(map_rect(x0, y0, x1, y1, screen, sizes.result, 0));
  }
  merge(result);
  BlurScissors s;
  // The upsample reads the quarter two texels around; the downsample reads the half one texel around.
  s.quarter = map_rects(result, sizes.result, sizes.quarter, 2);
  s.half = map_rects(s.quarter, sizes.quarter, sizes.half, 1);
  s.result = std::move(result);
  return s;
}

BlurTargetSizes blur_target_sizes(uint32_t surface_width, uint32_t surface_height) {
  const uint32_t w = at_least_one(surface_width);
  const uint32_t h = at_least_one(surface_height);
  const TargetSize half{at_least_one(w >> 1), at_least_one(h >> 1)};
  return {{w, h}, half, {at_least_one(w >> 2), at_least_one(h >> 2)}, half};
}

}  // namespace orvl
