#pragma once
// A scene for the GPU pipelines as plain data (textures, targets, passes of draws with their instance
// bytes), written as JSON for the node side and run on the CPU device from the very same bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness.hpp"
#include "orvl_gpu/draw/instances.hpp"

namespace orvl::wgsl {

namespace wg = orvl::wgpu;

// An unclipped rounded rectangle record: fill, corner radius, border and edge softness.
inline RectIn rect(Rect r, Rgba fill, float radius = 0, float border_w = 0, Rgba border = {}, float soft = 0) {
  RectIn in;
  in.rect = r;
  in.fill = fill;
  in.border = border;
  in.params = {radius, border_w, soft, 0};
  in.bounds = kNoClip;
  return in;
}

struct SceneTexture {
  std::string name;
  uint32_t width = 0, height = 0;
  wg::TextureFormat format = wg::TextureFormat::RGBA8Unorm;
  std::vector<uint8_t> data;
};
struct SceneTarget {
  std::string name;
  uint32_t width = 0, height = 0;
};
struct SceneDraw {
  SceneDraw() = default;
  SceneDraw(std::string pipeline_, std::vector<uint8_t> instances_, uint32_t instance_count_ = 1,
            uint32_t vertex_count_ = 6, std::string image_ = {}, std::optional<std::array<uint32_t, 4>> scissor_ = std::nullopt)
      : pipeline(std::move(pipeline_)), instances(std::move(instances_)), instance_count(instance_count_),
        vertex_count(vertex_count_), image(std::move(image_)), scissor(scissor_) {}

  std::string pipeline;
  std::vector<uint8_t> instances;
  uint32_t instance_count = 1;
  uint32_t vertex_count = 6;
  std::string image;  // a texture or target bound at group 1, or none
  std::optional<std::array<uint32_t, 4>> scissor;  // x, y, width, height; none = the whole target
};
struct ScenePass {
  std::string target;
  wg::Color clear;
  std::vector<SceneDraw> draws;
};
struct Scene {
  std::string name;
  std::vector<SceneTexture> textures;
  std::vector<SceneTarget> targets;  // the last one, "out", is the picture
  std::vector<ScenePass> passes;
  std::vector<uint8_t> icon_atlas;  // RGBA8, icon_w x icon_h; empty = one transparent texel
  uint32_t icon_w = 1, icon_h = 1;
};

std::string base64(std::span<const uint8_t> in);

template <class T>
std::vector<uint8_t> records(const std::vector<T>& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(v.data());
  return {p, p + v.size() * sizeof(T)};
}

nlohmann::ordered_json scene_json(const Scene& scene);

// The scene's resources on a CPU device, made once; frame() runs every pass again.
class CpuScene {
 public:
  CpuScene(const Scene& scene, uint32_t threads);
  // clear_nudge is added to every pass's clear colour: no tile of any pass can be kept, at the cost of
  // the same shading (the nudge is far below one level of the 8-bit targets).
  void frame(double clear_nudge = 0);
  // The instance bytes of draw `draw` of pass `pass` from the next frame on.
  void set_instances(std::size_t pass, std::size_t draw, std::vector<uint8_t> bytes);
  std::vector<uint8_t> picture() const;  // the "out" target's pixels
  const std::vector<std::string>& errors() const { return gpu_.errors; }

 private:
  shader::testing::Harness gpu_;
  std::map<std::string, wg::Texture> textures_;
  struct Pass {
    wg::Texture target;
    wg::Color clear;
    std::vector<shader::testing::Draw> draws;
  };
  std::vector<Pass> passes_;
  std::string out_;
};

}  // namespace orvl::wgsl
