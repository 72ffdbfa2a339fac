#pragma once
// A CPU device with the renderer's nine pipelines, built with the renderer's exact layouts, for drawing
// instance records into small targets and reading the pixels back.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvl/platform/webgpu/webgpu.hpp"

namespace orvl::shader::testing {

struct Draw {
  Draw() = default;
  Draw(std::string pipeline_, std::vector<uint8_t> instances_, uint32_t instance_count_ = 1, uint32_t vertex_count_ = 6,
       wgpu::BindGroup image_ = {}, std::optional<std::array<uint32_t, 4>> scissor_ = std::nullopt)
      : pipeline(std::move(pipeline_)), instances(std::move(instances_)), instance_count(instance_count_),
        vertex_count(vertex_count_), image(std::move(image_)), scissor(scissor_) {}

  std::string pipeline;          // "orvel-rect-pipeline", ...
  std::vector<uint8_t> instances;  // empty for the full-screen passes
  uint32_t instance_count = 1;
  uint32_t vertex_count = 6;
  wgpu::BindGroup image;         // group 1 when the pipeline has one
  std::optional<std::array<uint32_t, 4>> scissor;  // x, y, width, height; none = the whole target
  // The vertex buffer the instances are written into, kept from frame to frame as a renderer keeps its
  // own (at least as large as they are); none: one made for the pass.
  wgpu::Buffer buffer;
};

struct Harness {
  // path none = the process's own (the processor's widest, or the baseline when ORVL_CPU_BASELINE=1);
  // hide_covered false shades the pixels later opaque shapes cover too; native none = the module's own
  // entry points (another table must outlive the harness).
  explicit Harness(wgpu::TextureFormat format = wgpu::TextureFormat::RGBA8Unorm, uint32_t threads = 1,
                   std::optional<wgpu::CpuPath> path = std::nullopt, bool hide_covered = true,
                   const wgpu::NativeModule* native = nullptr);
  // The icon atlas bound at group 0, binding 1 (RGBA8, straight alpha).
  void set_icon_atlas(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
  wgpu::Texture make_target(uint32_t width, uint32_t height, const std::string& label = "target");
  wgpu::Texture upload(uint32_t width, uint32_t height, wgpu::TextureFormat format, std::span<const uint8_t> bytes,
                       const std::string& label = "orvel-image");
  wgpu::BindGroup image_group(const wgpu::Texture& texture, const std::string& label = "orvel-image-bind-group");
  // One pass into the target: clear, then the draws in order. Globals are set to the target's size.
  void pass(const wgpu::Texture& target, wgpu::Color clear, const std::vector<Draw>& draws);
  // Draws into a fresh width x height target cleared to `clear` and returns its pixels.
  std::vector<uint8_t> render(uint32_t width, uint32_t height, wgpu::Color clear, const std::vector<Draw>& draws);
  // A vertex buffer that holds `size` bytes of instances.
  wgpu::Buffer instance_buffer(std::size_t size);

  wgpu::TextureFormat format;
  wgpu::Instance instance;
  wgpu::Adapter adapter;
  wgpu::Device device;
  wgpu::Queue queue;
  std::vector<std::string> errors;  // every uncaptured error, in order
  wgpu::Buffer globals;
  wgpu::Texture icon_atlas;
  wgpu::Sampler sampler;
  wgpu::BindGroupLayout bind_layout, image_layout;
  wgpu::PipelineLayout pipeline_layout, image_pipeline_layout;
  wgpu::BindGroup bind_group;
  wgpu::ShaderModule module;
  std::map<std::string, wgpu::RenderPipeline> pipelines;
};

// The bytes of instance records.
template <class T>
std::vector<uint8_t> bytes_of(std::span<const T> records) {
  const auto* p = reinterpret_cast<const uint8_t*>(records.data());
  return {p, p + records.size_bytes()};
}

}  // namespace orvl::shader::testing
