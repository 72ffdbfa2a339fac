/*
 * Builds a WebGPU device with the shader module's render pipelines, so tests can draw instances
 * into offscreen textures and read the pixels back. The constructor creates the device, a 16-byte
 * uniform buffer, a sampler, two bind group layouts and one pipeline per table row, stored in
 * `pipelines` under its label. `set_icon_atlas` rebuilds the group-0 bind group from those
 * objects, so it can only run after they exist. `render` makes a target, and `pass` writes the
 * instance data, encodes one render pass over the draws and submits it before the bytes are read
 * back.
 */
#include "harness.hpp"

#include <cstring>
#include <stdexcept>

#include "orvl_gpu/shader/shader.hpp"

namespace orvl::shader::testing {

using namespace orvl::wgpu;

namespace {

// Attribute k is a Float32x4 at byte offset 16*k on shader location k; for n=7 the offsets run 0
// to 96, which fills the 112-byte stride of the rect rows.
std::vector<VertexAttribute> attributes(uint32_t n) {
  std::vector<VertexAttribute> a;
  for (uint32_t k = 0; k < n; ++k) a.push_back({VertexFormat::Float32x4, 16ull * k, k});
  return a;
}

}  // namespace

Harness::Harness(TextureFormat target_format, uint32_t threads, std::optional<CpuPath> path, bool hide_covered,
                 const NativeModule* native)
    : format(target_format) {
  instance = create_instance({Backends::All, threads, path, hide_covered});
  adapter = *instance.request_adapter({PowerPreference::HighPerformance, false, nullptr}).get();
  DeviceDescriptor dd;
  dd.label = "orvel-device";
  // Captures this, so device errors that nothing else handles end up as messages in this object's
  // `errors`.
  dd.uncaptured_error_callback = [this](const Error& e) { errors.push_back(e.message); };
  device = *adapter.request_device(std::move(dd)).get();
  queue = device.queue();

  globals = device.create_buffer({"orvel-globals", 16, BufferUsage::Uniform | BufferUsage::CopyDst, false});
  sampler = device.create_sampler({"orvel-sampler", AddressMode::ClampToEdge, AddressMode::ClampToEdge,
                                   AddressMode::ClampToEdge, FilterMode::Linear, FilterMode::Linear,
                                   MipmapFilterMode::Nearest, 0.0f, 32.0f, std::nullopt, 1, std::nullopt});
  bind_layout = device.create_bind_group_layout(
      {"orvel-bind-layout",
       {{0, ShaderStage::Vertex | ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform, false, 0}},
        {1, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, TextureViewDimension::D2, false}},
        {2, ShaderStage::Fragment, SamplerBindingLayout{SamplerBindingType::Filtering}}}});
  image_layout = device.create_bind_group_layout(
      {"orvel-image-layout",
       {{0, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, TextureViewDimension::D2, false}}}});
  pipeline_layout = device.create_pipeline_layout({"orvel-pipeline-layout", {bind_layout}});
  image_pipeline_layout = device.create_pipeline_layout({"orvel-image-pipeline-layout", {bind_layout, image_layout}});
  // Uses the caller's native module when one is given, otherwise `native_module()`.
  module = device.create_shader_module({"orvel-shader", wgsl_source(), native ? native : &native_module()});
  // A 1x1 transparent atlas, so `bind_group` exists before any test sets its own; `pass` binds it
  // on every draw.
  const uint8_t blank[4] = {0, 0, 0, 0};
  set_icon_atlas(1, 1, blank);

  struct P {
    const char* label;
    const char* vs;
    const char* fs;
    bool image_layout;
    uint64_t stride;
    uint32_t attrs;
    bool blend;
  };
  // A stride of 0 gives the pipeline no vertex buffer. Rows with image_layout true use the
  // two-group layout, so their draws need `Draw::image` set to a group from `image_group`.
  const P table[] = {
      {"orvel-rect-pipeline", "vs_rect", "fs_rect", false, 112, 7, true},
      {"orvel-path-pipeline", "vs_path", "fs_path", false, 64, 4, true},
      {"orvel-icon-pipeline", "vs_icon", "fs_icon", false, 80, 5, true},
      {"orvel-image-pipeline", "vs_image", "fs_image", true, 80, 5, true},
      {"orvel-blit", "vs_full", "fs_blit", true, 0, 0, false},
      {"orvel-blur-down", "vs_full", "fs_down", true, 0, 0, false},
      {"orvel-blur-up", "vs_full", "fs_up", true, 0, 0, false},
      {"orvel-blur-window", "vs_rect", "fs_blur", true, 112, 7, true},
      {"orvel-glyph-pipeline", "vs_glyph", "fs_glyph", true, 80, 5, true},
  };
  for (const P& p : table) {
    RenderPipelineDescriptor d;
    d.label = p.label;
    d.layout = p.image_layout ? image_pipeline_layout : pipeline_layout;
    d.vertex.module = module;
    d.vertex.entry_point = p.vs;
    // With instance stepping, each instance reads the next stride-sized record, and
    // `Draw::vertex_count` sets how many vertices each instance draws.
    if (p.stride) d.vertex.buffers.push_back({p.stride, VertexStepMode::Instance, attributes(p.attrs)});
    ColorTargetState target{format, std::nullopt, ColorWrite::All};
    // Rows without blend, the blit and the blur passes, overwrite the target instead of
    // compositing onto it.
    if (p.blend) target.blend = kPremultipliedAlphaBlending;
    d.fragment = FragmentState{module, p.fs, {target}};
    pipelines[p.label] = device.create_render_pipeline(d);
  }
}

// `rgba` holds tightly packed rows of 4*width bytes; for example, a 2x3 atlas takes 24 bytes with
// 8 bytes per row.
void Harness::set_icon_atlas(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  icon_atlas = device.create_texture({"orvel-icon-atlas", {width, height, 1}, 1, 1, TextureDimension::D2,
                                      TextureFormat::RGBA8Unorm, TextureUsage::CopyDst | TextureUsage::TextureBinding, {}});
  queue.write_texture({icon_atlas, 0, {}, TextureAspect::All}, rgba, {0, 4 * width, height}, {width, height, 1});
  bind_group = device.create_bind_group({"orvel-bind-group",
                                         bind_layout,
                                         {{0, BufferBinding{globals, 0, std::nullopt}},
                                          {1, icon_atlas.create_view()},
                                          {2, sampler}}});
}

// CopySrc lets `read_back` copy the target out, and TextureBinding lets a later pass sample it
// through `image_group`.
Texture Harness::make_target(uint32_t width, uint32_t height, const std::string& label) {
  return device.create_texture({label, {width, height, 1}, 1, 1, TextureDimension::D2, format,
                                TextureUsage::RenderAttachment | TextureUsage::TextureBinding | TextureUsage::CopySrc, {}});
}

Texture Harness::upload(uint32_t width, uint32_t height, TextureFormat f, std::span<const uint8_t> bytes,
                        const std::string& label) {
  Texture t = device.create_texture({label, {width, height, 1}, 1, 1, TextureDimension::D2, f,
                                     TextureUsage::CopyDst | TextureUsage::TextureBinding, {}});
  queue.write_texture({t, 0, {}, TextureAspect::All}, bytes, {0, width * bytes_per_texel(f), height}, {width, height, 1});
  return t;
}

BindGroup Harness::image_group(const Texture& texture, const std::string& label) {
  return device.create_bind_group({label, image_layout, {{0, texture.create_view()}}});
}

void Harness::pass(const Texture& target, Color clear, const std::vector<Draw>& draws) {
  // The globals are the target's width and height, followed by two zeros that fill the 16-byte
  // uniform.
  const float screen[4] = {float(target.width()), float(target.height()), 0, 0};
  queue.write_buffer(globals, 0, {reinterpret_cast<const uint8_t*>(screen), sizeof screen});
  std::vector<Buffer> buffers;
  for (const Draw& d : draws) {
    // A null Buffer keeps `buffers` index-aligned with `draws`; the encoding loop skips
    // `set_vertex_buffer` for it.
    if (d.instances.empty()) {
      buffers.emplace_back();
      continue;
    }
    // All instance data is written before the pass is encoded, so each draw reads its own buffer.
    Buffer b = d.buffer ? d.buffer : instance_buffer(d.instances.size());
    queue.write_buffer(b, 0, d.instances);
    buffers.push_back(b);
  }
  CommandEncoder enc = device.create_command_encoder({"orvel-encoder"});
  RenderPassEncoder pass = enc.begin_render_pass({"orvel-pass", {{target.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, clear}}});
  // Group 0 is rebound for every draw. A scissor, given as x, y, width and height, stays in effect
  // for later draws in the pass that set none.
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const Draw& d = draws[i];
    pass.set_pipeline(pipelines.at(d.pipeline));
    pass.set_bind_group(0, bind_group);
    if (d.image) pass.set_bind_group(1, d.image);
    if (buffers[i]) pass.set_vertex_buffer(0, buffers[i]);
    if (d.scissor) pass.set_scissor_rect((*d.scissor)[0], (*d.scissor)[1], (*d.scissor)[2], (*d.scissor)[3]);
    pass.draw(d.vertex_count, d.instance_count);
  }
  pass.end();
  queue.submit(enc.finish());
}

Buffer Harness::instance_buffer(std::size_t size) {
  // The size is rounded up to a multiple of 4 bytes; for example, 10 becomes (10+3)/4*4 = 12.
  return device.create_buffer({"instances", (size + 3) / 4 * 4, BufferUsage::Vertex | BufferUsage::CopyDst, false});
}

// Every call renders into a new target in the harness format, so no result carries over between
// renders.
std::vector<uint8_t> Harness::render(uint32_t width, uint32_t height, Color clear, const std::vector<Draw>& draws) {
  Texture t = make_target(width, height);
  pass(t, clear, draws);
  return t.read_back();
}

}  // namespace orvl::shader::testing
