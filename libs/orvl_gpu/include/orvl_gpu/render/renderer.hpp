#pragma once
// The renderer of the main window: device and queue, the window surface and its configuration, the
// shader module and its nine pipelines, the shared bind group (frame constants, icon atlas, sampler), the
// instance vertex buffers, the glyph atlas texture, the uploaded images and the backdrop-blur targets.
// Everything runs on the UI thread; the two GPU callbacks only write a line to standard error.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvl/platform/webgpu/webgpu.hpp>
#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/glyphs/glyph_atlas.hpp>
#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/render/frame_plan.hpp>

namespace orvl {

// An uploaded picture: texture "orvel-image", its view and group-1 bind group "orvel-image-bind-group".
struct GpuImage {
  wgpu::Texture texture;
  wgpu::TextureView view;
  wgpu::BindGroup bind_group;
  uint32_t width = 0;
  uint32_t height = 0;
};

// An offscreen texture with its view and a group-1 bind group over it, all with one label.
struct RenderTarget {
  wgpu::Texture texture;
  wgpu::TextureView view;
  wgpu::BindGroup bind_group;
};

// The glyph atlas's GPU side: "orvel-glyph-atlas" (R8) and "orvel-glyph-bind-group".
struct GlyphAtlasTexture {
  wgpu::Texture texture;
  wgpu::TextureView view;
  wgpu::BindGroup bind_group;
};

// The four targets of the backdrop blur and the surface size they were made for.
struct BlurTargets {
  RenderTarget scene, half, quarter, result;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A vertex buffer that only grows, with its capacity in bytes.
struct InstanceBuffer {
  wgpu::Buffer buffer;
  uint64_t capacity = 0;
};

struct Pipelines {
  wgpu::RenderPipeline rect, path, icon, image, blit, blur_down, blur_up, blur_window, glyph;
};

struct TextEngine;

// What the last frame drawn was made of. A frame made of the same is the picture the window already shows,
// so it is left there: no glyph pass, no encoding, no submit, no present (at rest the program redraws
// every 16 ms, and building, encoding and comparing an unchanged frame was most of what it cost).
struct LastFrame {
  bool valid = false;
  DrawList list;
  Rgba clear;
  uint32_t width = 0, height = 0;
  wgpu::TextureFormat format = wgpu::TextureFormat::RGBA8Unorm;
  const TextEngine* text = nullptr;
  uint64_t resource_changes = 0;  // Renderer::resource_changes when it was drawn
  uint64_t atlas_generation = 0;  // the glyph atlas after its glyph pass
  uint32_t atlas_side = 0;
  // Every text was laid out and its glyph pass placed every glyph at the first attempt: running the pass
  // again over the same texts and atlas gives the same quads.
  bool glyphs_settled = false;
};

// Starting size of every instance buffer; they grow to powers of two.
inline constexpr uint64_t kInitialInstanceBufferBytes = 4096;

struct Renderer {
  wgpu::Instance instance;                  // kept for the renderer's lifetime
  wgpu::Adapter adapter;
  wgpu::Device device;
  wgpu::Queue queue;
  std::optional<wgpu::Surface> surface;     // present for the main window
  wgpu::SurfaceConfiguration config;        // width and height change through resize_surface
  wgpu::Buffer globals;                     // "orvel-globals", 16 bytes, rewritten every frame
  wgpu::Texture icon_texture;               // "orvel-icon-atlas"
  wgpu::TextureView icon_view;
  wgpu::Sampler sampler;                    // "orvel-sampler", the only sampler
  wgpu::BindGroupLayout bind_layout;        // "orvel-bind-layout" (group 0)
  wgpu::BindGroup bind_group;               // "orvel-bind-group"
  wgpu::BindGroupLayout image_layout;       // "orvel-image-layout" (group 1: one texture)
  wgpu::ShaderModule shader;                // "orvel-shader"
  wgpu::PipelineLayout pipeline_layout;     // "orvel-pipeline-layout"
  wgpu::PipelineLayout image_pipeline_layout;  // "orvel-image-pipeline-layout"
  Pipelines pipelines;
  InstanceBuffer rects, icons, images, paths, blurs, glyphs;  // "orvel-rects", ... "orvel-glyphs"
  std::vector<GpuImage> uploaded;           // in upload order; an ImageHandle's index is a position here
  GlyphAtlas glyph_atlas;                   // the packer and its pending uploads
  GlyphAtlasTexture glyph_texture;
  std::optional<BlurTargets> blur_targets;  // absent until the first frame with blur windows
  FrameScratch scratch;                     // per-frame instance arrays, reused
  // Bumped by everything that changes a frame's picture outside its draw list and text: a picture
  // uploaded, the surface resized or configured again, the window's picture lost.
  uint64_t resource_changes = 0;
  LastFrame last_frame;
  uint64_t frames_left_shown = 0;           // frames equal to the last, left as the window shows them
};

// Client-area size in physical pixels. Stops the program when the surface cannot be created ("failed to
// create a GPU surface") or no adapter is found ("no compatible GPU adapter found").
Renderer create_renderer(wgpu::SurfaceSource window, uint32_t width, uint32_t height, const IconAtlas& atlas);

wgpu::Instance create_gpu_instance();

// The renderer for an instance and an optional surface; none when no adapter is available. A failed
// device request stops the program ("failed to create a GPU device").
[[nodiscard]]
std::optional<Renderer> init_renderer(wgpu::Instance instance, std::optional<wgpu::Surface> surface, uint32_t width,
                                      uint32_t height, const IconAtlas& atlas);

// A zero width or height is ignored; otherwise both are stored and the surface is configured again.
void resize_surface(Renderer& renderer, uint32_t width, uint32_t height);
// Configures the surface again with the stored configuration (after a Reconfigure outcome).
void reconfigure_surface(Renderer& renderer);
// The window lost what it showed (exposed, restored, uncovered): the next frame reaches it whole, not
// only the rows that changed.
void invalidate_window(Renderer& renderer);

// Uploads a straight-alpha RGBA8 picture and returns its handle. A picture with a zero side, a side above
// the device's texture limit, or pixel bytes that do not match its size gets no handle (and no texture):
// the caller treats it as a missing picture.
[[nodiscard]] std::optional<ImageHandle> upload_image(Renderer& renderer, const image::Rgba8Image& picture);

GlyphAtlasTexture create_glyph_atlas_texture(wgpu::Device& device, const wgpu::BindGroupLayout& image_layout,
                                             uint32_t side);
RenderTarget create_render_target(wgpu::Device& device, wgpu::TextureFormat format,
                                  const wgpu::BindGroupLayout& image_layout, const std::string& label,
                                  uint32_t width, uint32_t height);

// The lines the two GPU callbacks write (without the line break), and the callbacks themselves.
std::string device_lost_line(wgpu::DeviceLostReason reason, std::string_view message);
std::string gpu_error_line(const wgpu::Error& error);
void on_device_lost(wgpu::DeviceLostReason reason, std::string_view message);
void on_gpu_error(const wgpu::Error& error);

// The surface format chosen from a surface's offer: the first linear format, else the first offered.
wgpu::TextureFormat choose_surface_format(const std::vector<wgpu::TextureFormat>& offered);

}  // namespace orvl
