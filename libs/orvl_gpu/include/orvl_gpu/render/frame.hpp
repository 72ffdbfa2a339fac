#pragma once
// Drawing one frame: acquire the surface texture, copy the layers' instances into the vertex
// buffers, lay texts out as glyph quads, and record one pass, or with blur windows on a popup or modal
// layer the five-pass backdrop-blur chain (scene, two downsamples, one upsample, main).

#include <cstdint>

#include <orvl/platform/webgpu/webgpu.hpp>
#include <orvl_gpu/draw/draw_list.hpp>
#include <orvl_gpu/render/frame_plan.hpp>
#include <orvl_gpu/render/renderer.hpp>
#include <orvl_gpu/text/text_engine.hpp>

namespace orvl {

enum class FrameOutcome : uint8_t {
  Drawn = 0,
  Skipped = 1,      // no surface, or the surface delivered no texture this time
  Reconfigure = 2,  // the caller must call reconfigure_surface
};

// Which group an acquisition status belongs to.
FrameOutcome acquisition_outcome(wgpu::SurfaceStatus status);

// A frame equal to the last one presented, while the window still shows that one, is Drawn without being
// prepared, encoded, submitted or presented (see LastFrame); the acquisition's outcome still decides first.
FrameOutcome render_frame(Renderer& renderer, const DrawList& list, TextEngine& text, Rgba clear);

// Writes the frame constants, the vertex buffers, the glyph atlas texture and (when needed) the blur
// targets, and returns the instance ranges.
FrameRanges prepare_frame(Renderer& renderer, const DrawList& list, TextEngine& text);

void encode_passes(Renderer& renderer, wgpu::CommandEncoder& encoder, const wgpu::TextureView& surface_view,
                   const DrawList& list, Rgba clear, const FrameRanges& ranges);

void draw_layer(Renderer& renderer, wgpu::RenderPassEncoder& pass, const DrawList& list, std::size_t layer,
                const FrameRanges& ranges);

// Writes `count` records of `record_size` bytes at offset 0, first replacing the buffer by one of the next
// power-of-two size when it is too small; nothing happens for a count of 0.
void upload_instances(wgpu::Device& device, wgpu::Queue& queue, InstanceBuffer& buffer, const char* label,
                      const void* records, std::size_t count, std::size_t record_size);
void upload_rect_instances(wgpu::Device& device, wgpu::Queue& queue, InstanceBuffer& buffer, const char* label,
                           const RectIn* instances, std::size_t count);
void upload_quad_instances(wgpu::Device& device, wgpu::Queue& queue, InstanceBuffer& buffer, const char* label,
                           const IconIn* instances, std::size_t count);

}  // namespace orvl
