#include <orvl_gpu/render/frame_plan.hpp>

#include <algorithm>
#include <bit>

namespace orvl {

namespace {

template <typename T>
void append(std::vector<T>& dst, const std::vector<T>& src, InstanceRange& range) {
  range.start = static_cast<uint32_t>(dst.size());
  dst.insert(dst.end(), src.begin(), src.end());
  range.end = static_cast<uint32_t>(dst.size());
}

uint32_t at_least_one(uint32_t v) { return v == 0 ? 1 : v; }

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

BlurTargetSizes blur_target_sizes(uint32_t surface_width, uint32_t surface_height) {
  const uint32_t w = at_least_one(surface_width);
  const uint32_t h = at_least_one(surface_height);
  const TargetSize half{at_least_one(w >> 1), at_least_one(h >> 1)};
  return {{w, h}, half, {at_least_one(w >> 2), at_least_one(h >> 2)}, half};
}

}  // namespace orvl
