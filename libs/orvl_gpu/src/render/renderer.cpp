/*
 * Sets up the WebGPU state used for drawing. It picks a high-performance adapter, requests a
 * device whose loss and error callbacks print to stderr, configures the surface, and builds the
 * shared bind group, shader module, pipeline layouts, instance buffers and pipelines.
 * create_renderer or init_renderer must run before the other functions; resize_surface,
 * invalidate_window, reconfigure_surface and upload_image then change the Renderer and bump
 * resource_changes. Uploaded pictures, the glyph atlas and render targets each get a one-entry
 * bind group built from image_layout, which pipelines with image_layout set bind as group 1.
 */
#include <orvl_gpu/render/renderer.hpp>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <orvl_gpu/draw/instances.hpp>
#include <orvl_gpu/shader/shader.hpp>

namespace orvl {

namespace {

// Writes the message and a newline to stderr, flushes it so nothing is lost, and ends the process
// with status 1. It is used where setup cannot continue.
[[noreturn]] void stop(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(1);
}

// Describes one instance-stepped buffer as `attributes` consecutive float4 attributes, where
// attribute k sits at byte offset 16*k and shader location k. For example, stride 48 with 3
// attributes gives offsets 0, 16 and 32 at locations 0, 1 and 2.
std::vector<wgpu::VertexBufferLayout> instance_layout(uint64_t stride, uint32_t attributes) {
  wgpu::VertexBufferLayout layout;
  layout.array_stride = stride;
  layout.step_mode = wgpu::VertexStepMode::Instance;
  for (uint32_t k = 0; k < attributes; ++k) layout.attributes.push_back({wgpu::VertexFormat::Float32x4, 16u * k, k});
  return {layout};
}

// A stride of 0 leaves the pipeline without vertex buffers. image_layout selects the layout that
// adds the single-texture group 1, and blend turns on premultiplied-alpha blending.
struct PipelineSpec {
  const char* label;
  const char* vertex;
  const char* fragment;
  bool image_layout;  // group 1 present
  uint64_t stride;    // 0 = no vertex buffer
  uint32_t attributes;
  bool blend;
};

// Both stages come from r.shader, and the colour target uses r.config.format. The shader, both
// pipeline layouts and the config must therefore already be set, as init_renderer and
// create_resources order them.
wgpu::RenderPipeline make_pipeline(Renderer& r, const PipelineSpec& spec) {
  wgpu::RenderPipelineDescriptor d;
  d.label = spec.label;
  d.layout = spec.image_layout ? r.image_pipeline_layout : r.pipeline_layout;
  d.vertex.module = r.shader;
  d.vertex.entry_point = spec.vertex;
  if (spec.stride != 0) d.vertex.buffers = instance_layout(spec.stride, spec.attributes);
  d.primitive = {};  // triangle list, no strip index format, counter-clockwise front, no culling, fill
  d.multisample = {};
  wgpu::FragmentState f;
  f.module = r.shader;
  f.entry_point = spec.fragment;
  wgpu::ColorTargetState target;
  target.format = r.config.format;
  // Pipelines without blend replace the target's pixels instead of compositing over them.
  if (spec.blend) target.blend = wgpu::kPremultipliedAlphaBlending;
  target.write_mask = wgpu::ColorWrite::All;
  f.targets = {target};
  d.fragment = f;
  return r.device.create_render_pipeline(d);
}

// Each instance buffer starts at kInitialInstanceBufferBytes and is returned together with that
// capacity. CopyDst lets the queue write instance records into it.
InstanceBuffer make_instance_buffer(wgpu::Device& device, const char* label) {
  wgpu::BufferDescriptor d;
  d.label = label;
  d.size = kInitialInstanceBufferBytes;
  d.usage = wgpu::BufferUsage::Vertex | wgpu::BufferUsage::CopyDst;
  return {device.create_buffer(d), kInitialInstanceBufferBytes};
}

// Builds a bind group with only binding 0, which fits image_layout's single float-texture entry.
wgpu::BindGroup single_texture_group(wgpu::Device& device, const wgpu::BindGroupLayout& layout,
                                     const std::string& label, const wgpu::TextureView& view) {
  wgpu::BindGroupDescriptor d;
  d.label = label;
  d.layout = layout;
  d.entries = {{0, view}};
  return device.create_bind_group(d);
}

void create_resources(Renderer& r, const IconAtlas& atlas) {
  wgpu::Device& dev = r.device;

  // The globals uniform buffer is not mapped at creation. CopyDst allows the queue to write into
  // it.
  r.globals = dev.create_buffer({"orvel-globals", kGlobalsSize, wgpu::BufferUsage::Uniform | wgpu::BufferUsage::CopyDst,
                                 false});

  wgpu::TextureDescriptor icon;
  icon.label = "orvel-icon-atlas";
  icon.size = {atlas.width, atlas.height, 1};
  icon.format = wgpu::TextureFormat::RGBA8Unorm;
  icon.usage = wgpu::TextureUsage::CopyDst | wgpu::TextureUsage::TextureBinding;
  r.icon_texture = dev.create_texture(icon);
  // The atlas pixels are tightly packed at 4 bytes per RGBA8 texel, so each row holds 4 * width
  // bytes; a 256-wide atlas has 1024-byte rows.
  r.queue.write_texture({r.icon_texture, 0, {0, 0, 0}, wgpu::TextureAspect::All}, atlas.pixels,
                        {0, 4 * atlas.width, atlas.height}, {atlas.width, atlas.height, 1});
  r.icon_view = r.icon_texture.create_view();

  wgpu::SamplerDescriptor s;
  s.label = "orvel-sampler";
  // ClampToEdge makes reads past the texture's border repeat the edge texels. Filtering is linear
  // within a mip level and nearest between levels.
  s.address_mode_u = s.address_mode_v = s.address_mode_w = wgpu::AddressMode::ClampToEdge;
  s.mag_filter = wgpu::FilterMode::Linear;
  s.min_filter = wgpu::FilterMode::Linear;
  s.mipmap_filter = wgpu::MipmapFilterMode::Nearest;
  s.lod_min_clamp = 0;
  s.lod_max_clamp = 32;
  s.max_anisotropy = 1;
  r.sampler = dev.create_sampler(s);

  const wgpu::TextureBindingLayout float_texture{wgpu::TextureSampleType::Float, wgpu::TextureViewDimension::D2, false};
  // Group 0 is shared by every pipeline: binding 0 is the globals uniform for both stages, 1 is
  // the icon atlas, and 2 is the filtering sampler. The bind group below must list its entries
  // against these same bindings.
  r.bind_layout = dev.create_bind_group_layout(
      {"orvel-bind-layout",
       {{0, wgpu::ShaderStage::Vertex | wgpu::ShaderStage::Fragment, wgpu::BufferBindingLayout{}},
        {1, wgpu::ShaderStage::Fragment, float_texture},
        {2, wgpu::ShaderStage::Fragment, wgpu::SamplerBindingLayout{wgpu::SamplerBindingType::Filtering}}}});
  r.bind_group = dev.create_bind_group({"orvel-bind-group",
                                        r.bind_layout,
                                        {{0, wgpu::BufferBinding{r.globals, 0, std::nullopt}},
                                         {1, r.icon_view},
                                         {2, r.sampler}}});

  // The shader module is given both the WGSL source and the native module.
  r.shader = dev.create_shader_module({"orvel-shader", shader::wgsl_source(), &shader::native_module()});
  r.pipeline_layout = dev.create_pipeline_layout({"orvel-pipeline-layout", {r.bind_layout}});
  r.image_layout = dev.create_bind_group_layout({"orvel-image-layout", {{0, wgpu::ShaderStage::Fragment, float_texture}}});
  // Adds image_layout as group 1, so bind groups from single_texture_group can be bound next to
  // the shared group 0.
  r.image_pipeline_layout = dev.create_pipeline_layout({"orvel-image-pipeline-layout", {r.bind_layout, r.image_layout}});

  r.rects = make_instance_buffer(dev, "orvel-rects");
  r.icons = make_instance_buffer(dev, "orvel-icons");
  r.images = make_instance_buffer(dev, "orvel-images");
  r.paths = make_instance_buffer(dev, "orvel-paths");
  r.blurs = make_instance_buffer(dev, "orvel-blurs");
  r.glyphs = make_instance_buffer(dev, "orvel-glyphs");

  // Each instance record is read as float4 attributes of 16 bytes, so integer division gives the
  // attribute count. Any remainder of a size not divisible by 16 is dropped.
  const uint32_t rect_attrs = kRectInSize / 16, path_attrs = kPathInSize / 16, icon_attrs = kIconInSize / 16;
  Pipelines& p = r.pipelines;
  p.rect = make_pipeline(r, {"orvel-rect-pipeline", "vs_rect", "fs_rect", false, kRectInSize, rect_attrs, true});
  p.path = make_pipeline(r, {"orvel-path-pipeline", "vs_path", "fs_path", false, kPathInSize, path_attrs, true});
  p.icon = make_pipeline(r, {"orvel-icon-pipeline", "vs_icon", "fs_icon", false, kIconInSize, icon_attrs, true});
  // The image and glyph pipelines reuse the icon record layout, and blur_window reuses the rect
  // layout; all three also take a texture in group 1.
  p.image = make_pipeline(r, {"orvel-image-pipeline", "vs_image", "fs_image", true, kIconInSize, icon_attrs, true});
  // The full-screen passes read no vertex buffer (stride 0) and draw without blending.
  p.blit = make_pipeline(r, {"orvel-blit", "vs_full", "fs_blit", true, 0, 0, false});
  p.blur_down = make_pipeline(r, {"orvel-blur-down", "vs_full", "fs_down", true, 0, 0, false});
  p.blur_up = make_pipeline(r, {"orvel-blur-up", "vs_full", "fs_up", true, 0, 0, false});
  p.blur_window = make_pipeline(r, {"orvel-blur-window", "vs_rect", "fs_blur", true, kRectInSize, rect_attrs, true});
  p.glyph = make_pipeline(r, {"orvel-glyph-pipeline", "vs_glyph", "fs_glyph", true, kIconInSize, icon_attrs, true});
}

}  // namespace

std::string device_lost_line(wgpu::DeviceLostReason reason, std::string_view message) {
  return "orvel: GPU device lost (" + std::string(wgpu::device_lost_reason_name(reason)) + "): " +
         std::string(message);
}

std::string gpu_error_line(const wgpu::Error& error) { return "orvel: GPU error: " + error.message; }

void on_device_lost(wgpu::DeviceLostReason reason, std::string_view message) {
  // One write per line so lines from the device's threads do not interleave.
  const std::string line = device_lost_line(reason, message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Like on_device_lost, this builds the whole line first and writes it with a single fwrite.
void on_gpu_error(const wgpu::Error& error) {
  const std::string line = gpu_error_line(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Returns the first offered format that remove_srgb_suffix leaves unchanged. Given
// [BGRA8UnormSrgb, BGRA8Unorm], the result is BGRA8Unorm. If every offered format is sRGB, the
// first one is returned, and an empty list gives RGBA8Unorm.
wgpu::TextureFormat choose_surface_format(const std::vector<wgpu::TextureFormat>& offered) {
  for (wgpu::TextureFormat f : offered) {
    if (wgpu::remove_srgb_suffix(f) == f) return f;
  }
  return offered.empty() ? wgpu::TextureFormat::RGBA8Unorm : offered.front();
}

wgpu::Instance create_gpu_instance() { return wgpu::create_instance(); }

// Returns nullopt only when no adapter is found; a failure to create the device ends the process
// instead. Without a surface, the config uses RGBA8Unorm with opaque alpha and nothing is
// configured.
std::optional<Renderer> init_renderer(wgpu::Instance instance, std::optional<wgpu::Surface> surface, uint32_t width,
                                      uint32_t height, const IconAtlas& atlas) {
  wgpu::RequestAdapterOptions options;
  options.power_preference = wgpu::PowerPreference::HighPerformance;
  options.force_fallback_adapter = false;
  // The pointer refers into `surface`, which stays alive until it is moved into the Renderer after
  // the adapter request.
  options.compatible_surface = surface ? &*surface : nullptr;
  auto adapter = instance.request_adapter(options).get();
  if (!adapter) return std::nullopt;

  wgpu::DeviceDescriptor dd;
  dd.label = "orvel-device";
  dd.device_lost_callback = on_device_lost;
  dd.uncaptured_error_callback = on_gpu_error;
  auto device = adapter->request_device(dd).get();
  if (!device) stop("failed to create a GPU device: " + device.error());

  Renderer r;
  r.instance = std::move(instance);
  r.adapter = *adapter;
  r.device = *device;
  r.device.set_device_lost_callback(on_device_lost);
  r.device.set_uncaptured_error_callback(on_gpu_error);
  r.queue = r.device.queue();
  r.surface = std::move(surface);

  wgpu::TextureFormat format = wgpu::TextureFormat::RGBA8Unorm;
  wgpu::CompositeAlphaMode alpha = wgpu::CompositeAlphaMode::Opaque;
  if (r.surface) {
    const wgpu::SurfaceCapabilities caps = r.surface->get_capabilities(r.adapter);
    format = choose_surface_format(caps.formats);
    // Takes the first alpha mode the surface offers; if none are listed, it stays Opaque.
    if (!caps.alpha_modes.empty()) alpha = caps.alpha_modes.front();
  }
  r.config.usage = wgpu::TextureUsage::RenderAttachment;
  r.config.format = format;
  r.config.color_space = wgpu::PredefinedColorSpace::Srgb;
  // Zero sizes are clamped to 1 so the configured surface never gets a zero extent.
  r.config.width = std::max(width, 1u);
  r.config.height = std::max(height, 1u);
  r.config.present_mode = wgpu::PresentMode::Fifo;
  r.config.desired_maximum_frame_latency = 2;
  r.config.alpha_mode = alpha;
  r.config.view_formats = {};
  // The config must hold the chosen format before create_resources, because every pipeline's
  // colour target reads r.config.format.
  if (r.surface) r.surface->configure(r.device, r.config);

  create_resources(r, atlas);

  // The glyph atlas texture is bound through image_layout, so it can only be made after
  // create_resources has created that layout.
  r.glyph_atlas = new_glyph_atlas(kGlyphAtlasInitialSide);
  r.glyph_texture = create_glyph_atlas_texture(r.device, r.image_layout, kGlyphAtlasInitialSide);
  return r;
}

// Exits the process if the surface cannot be created or no adapter is found, so it always returns
// a working renderer.
Renderer create_renderer(wgpu::SurfaceSource window, uint32_t width, uint32_t height, const IconAtlas& atlas) {
  wgpu::Instance instance = create_gpu_instance();
  auto surface = instance.create_surface(std::move(window));
  if (!surface) stop("failed to create a GPU surface: " + surface.error());
  std::optional<Renderer> r = init_renderer(std::move(instance), std::move(*surface), width, height, atlas);
  if (!r) stop("no compatible GPU adapter found");
  return std::move(*r);
}

// Ignores a zero width or height and keeps the previous config. Every applied resize bumps
// resource_changes, like the other changes below.
void resize_surface(Renderer& r, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return;
  r.config.width = width;
  r.config.height = height;
  ++r.resource_changes;
  if (r.surface) r.surface->configure(r.device, r.config);
}

void invalidate_window(Renderer& r) {
  ++r.resource_changes;
  if (r.surface) r.surface->invalidate_presented();
}

// Applies the current config again without changing it.
void reconfigure_surface(Renderer& r) {
  ++r.resource_changes;
  if (r.surface) r.surface->configure(r.device, r.config);
}

std::optional<ImageHandle> upload_image(Renderer& renderer, const image::Rgba8Image& picture) {
  const uint32_t limit = renderer.device.limits().max_texture_dimension_2d;
  // Rejects empty pictures, pictures over the device's 2D texture limit on either side, and pixel
  // buffers that are not exactly width * height * 4 bytes; for example, a 3x2 picture needs 24
  // bytes.
  if (picture.width == 0 || picture.height == 0 || picture.width > limit || picture.height > limit) return std::nullopt;
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) return std::nullopt;

  wgpu::TextureDescriptor d;
  d.label = "orvel-image";
  d.size = {picture.width, picture.height, 1};
  d.format = wgpu::TextureFormat::RGBA8Unorm;
  d.usage = wgpu::TextureUsage::CopyDst | wgpu::TextureUsage::TextureBinding;
  GpuImage gpu;
  gpu.texture = renderer.device.create_texture(d);
  gpu.view = gpu.texture.create_view();
  gpu.bind_group = single_texture_group(renderer.device, renderer.image_layout, "orvel-image-bind-group", gpu.view);
  gpu.width = picture.width;
  gpu.height = picture.height;
  // The handle's index is the picture's position in `uploaded`, taken before push_back, so the
  // first upload gets 0.
  const auto index = static_cast<uint32_t>(renderer.uploaded.size());
  renderer.queue.write_texture({gpu.texture, 0, {0, 0, 0}, wgpu::TextureAspect::All}, picture.pixels,
                        {0, 4 * picture.width, picture.height}, {picture.width, picture.height, 1});
  renderer.uploaded.push_back(std::move(gpu));
  ++renderer.resource_changes;
  return ImageHandle{index, picture.width, picture.height};
}

GlyphAtlasTexture create_glyph_atlas_texture(wgpu::Device& device, const wgpu::BindGroupLayout& image_layout,
                                             uint32_t side) {
  wgpu::TextureDescriptor d;
  d.label = "orvel-glyph-atlas";
  d.size = {side, side, 1};
  // The glyph atlas is a single-channel side x side texture.
  d.format = wgpu::TextureFormat::R8Unorm;
  d.usage = wgpu::TextureUsage::CopyDst | wgpu::TextureUsage::TextureBinding;
  GlyphAtlasTexture t;
  t.texture = device.create_texture(d);
  t.view = t.texture.create_view();
  t.bind_group = single_texture_group(device, image_layout, "orvel-glyph-bind-group", t.view);
  return t;
}

RenderTarget create_render_target(wgpu::Device& device, wgpu::TextureFormat format,
                                  const wgpu::BindGroupLayout& image_layout, const std::string& label,
                                  uint32_t width, uint32_t height) {
  wgpu::TextureDescriptor d;
  d.label = label;
  // A zero width or height is clamped to 1. The texture is both a render attachment and
  // sampleable, and its bind group uses the same label.
  d.size = {std::max(width, 1u), std::max(height, 1u), 1};
  d.format = format;
  d.usage = wgpu::TextureUsage::TextureBinding | wgpu::TextureUsage::RenderAttachment;
  RenderTarget t;
  t.texture = device.create_texture(d);
  t.view = t.texture.create_view();
  t.bind_group = single_texture_group(device, image_layout, label, t.view);
  return t;
}

}  // namespace orvl
