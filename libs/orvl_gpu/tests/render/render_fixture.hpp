#pragma once
// A renderer on an offscreen surface of the CPU device, with the command log on, and helpers to read the
// log back as passes with their draws.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include <orvl_gpu/render/frame.hpp>

namespace orvl::test {

struct LoggedPass {
  wgpu::LogBeginPass begin;
  std::vector<wgpu::LogDraw> draws;
};

struct FrameLog {
  std::vector<LoggedPass> passes;
  std::vector<wgpu::LogWriteBuffer> buffer_writes;
  std::vector<wgpu::LogWriteTexture> texture_writes;
  int presents = 0;

  std::vector<std::string> pipelines(std::size_t pass) const {
    std::vector<std::string> out;
    for (const wgpu::LogDraw& d : passes.at(pass).draws) out.push_back(d.pipeline);
    return out;
  }
  bool wrote_buffer(const std::string& label) const {
    for (const auto& w : buffer_writes)
      if (w.buffer == label) return true;
    return false;
  }
};

inline FrameLog split_log(const std::vector<wgpu::LogEntry>& log) {
  FrameLog out;
  for (const wgpu::LogEntry& e : log) {
    if (const auto* b = std::get_if<wgpu::LogBeginPass>(&e)) out.passes.push_back({*b, {}});
    else if (const auto* d = std::get_if<wgpu::LogDraw>(&e)) out.passes.back().draws.push_back(*d);
    else if (const auto* wb = std::get_if<wgpu::LogWriteBuffer>(&e)) out.buffer_writes.push_back(*wb);
    else if (const auto* wt = std::get_if<wgpu::LogWriteTexture>(&e)) out.texture_writes.push_back(*wt);
    else if (std::holds_alternative<wgpu::LogPresent>(e)) ++out.presents;
  }
  return out;
}

// An atlas of the right size with nothing in it; the tests that look at icons load the real one.
inline IconAtlas blank_icon_atlas() {
  IconAtlas atlas;
  atlas.pixels.assign(std::size_t{kIconAtlasWidth} * kIconAtlasHeight * 4, 0);
  for (uint32_t i = 0; i < kIconCount; ++i) atlas.uvs[i] = icon_cell_uv(i);
  return atlas;
}

inline Renderer make_renderer(uint32_t width, uint32_t height, const IconAtlas& atlas,
                              std::vector<wgpu::TextureFormat> formats = {wgpu::TextureFormat::RGBA8Unorm}) {
  wgpu::Instance instance = create_gpu_instance();
  wgpu::OffscreenSurfaceDescriptor desc;
  desc.formats = std::move(formats);
  auto surface = instance.create_surface(desc);
  EXPECT_TRUE(surface.has_value());
  std::optional<Renderer> r = init_renderer(instance, *surface, width, height, atlas);
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

inline RectIn solid_rect(Rect rect, Rgba fill, float radius = 0) {
  RectIn r;
  r.rect = rect;
  r.fill = fill;
  r.params = {radius, 0, 0, 0};
  r.bounds = kNoClip;
  return r;
}

}  // namespace orvl::test
