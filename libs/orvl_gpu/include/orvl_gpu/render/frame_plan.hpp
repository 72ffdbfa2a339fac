#pragma once
// The device-free half of a frame: gathering the draw list's instances layer by layer into contiguous
// arrays with their ranges, buffer growth and blur-target sizes. The glyph pass is in glyph_pass.hpp;
// the renderer (frame.hpp) feeds the results to the GPU.

#include <array>
#include <cstdint>
#include <vector>

#include <orvl_gpu/draw/draw_list.hpp>

namespace orvl {

// Instance kinds in the order of FrameRanges' pairs.
enum class InstanceKind : uint8_t { Rects = 0, Paths = 1, Icons = 2, Images = 3, Blurs = 4, Glyphs = 5 };
inline constexpr std::size_t kInstanceKinds = 6;

struct InstanceRange {
  uint32_t start = 0;  // first instance in the kind's vertex buffer
  uint32_t end = 0;    // one past the last
  bool empty() const { return end <= start; }
  uint32_t count() const { return end > start ? end - start : 0; }
  bool operator==(const InstanceRange&) const = default;
};

struct FrameRanges {
  bool blur = false;          // some layer has blur windows: the blur chain runs
  uint64_t scene_layers = 2;  // layers drawn into the blur scene: the first layer with blur windows (unused without blur)
  std::array<InstanceRange, kInstanceKinds * kLayerCount> ranges{};  // pair kind x kLayerCount + layer
  bool glyphs_settled = true;  // the glyph pass placed every glyph at its first attempt

  InstanceRange& at(InstanceKind kind, std::size_t layer) { return ranges[static_cast<std::size_t>(kind) * kLayerCount + layer]; }
  const InstanceRange& at(InstanceKind kind, std::size_t layer) const {
    return ranges[static_cast<std::size_t>(kind) * kLayerCount + layer];
  }
};

// Per-frame CPU arrays, reused so a steady interface stops allocating.
struct FrameScratch {
  std::vector<RectIn> rects;
  std::vector<PathIn> paths;
  std::vector<IconIn> icons;
  std::vector<IconIn> images;  // the quads of the ImageDraws, in list order
  std::vector<RectIn> blurs;
  std::vector<IconIn> glyphs;
};

// Empties the scratch arrays (not the glyphs) and appends every layer's blur windows, rects, paths, image
// quads and icons, recording their ranges and the blur decision.
void gather_instances(const DrawList& list, FrameScratch& scratch, FrameRanges& ranges);

// Capacity a vertex buffer needs for `bytes`: the current one when it suffices, else the next power of
// two at or above `bytes`. Buffers never shrink.
uint64_t grown_capacity(uint64_t capacity, uint64_t bytes);

struct TargetSize {
  uint32_t width = 1;
  uint32_t height = 1;
  bool operator==(const TargetSize&) const = default;
};

// Blur targets for a surface: scene W x H, half, quarter, result (half), every side at least 1.
struct BlurTargetSizes {
  TargetSize scene, half, quarter, result;
  bool operator==(const BlurTargetSizes&) const = default;
};
BlurTargetSizes blur_target_sizes(uint32_t surface_width, uint32_t surface_height);

// A rectangle of whole pixels of a target, half-open.
struct PixelRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PixelRect&) const = default;
};

// The parts of the blur targets that the frame's blur windows see, each widened by how far the next pass
// reads around a pixel: the blur passes write only these (scissor rectangles), so the blur costs what
// the windows cover, and every pixel a window shows is the one whole passes would give. Rectangles that
// overlap are merged; none when no window reaches the surface.
struct BlurScissors {
  std::vector<PixelRect> half, quarter, result;
};
BlurScissors blur_scissors(const std::vector<RectIn>& windows, const BlurTargetSizes& sizes);

}  // namespace orvl
