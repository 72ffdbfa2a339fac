/*
 * Draws one frame to the window surface and returns whether it was drawn, skipped or needs the
 * surface reconfigured. render_frame acquires the surface texture and reuses the previous frame
 * when nothing has changed. Otherwise prepare_frame uploads per-layer instance data and glyph
 * atlas changes. encode_passes then either draws every layer straight to the surface, or renders
 * the lower layers offscreen, blurs them through half, quarter and result targets, and composites
 * them under the upper layers. The renderer's last_frame record ties each call to the next: it is
 * invalidated before drawing and refilled by remember_frame only after present.
 */
#include <orvl_gpu/render/frame.hpp>

#include <cstdio>
#include <cstring>

#include <orvl_gpu/render/glyph_pass.hpp>

namespace orvl {

namespace {

wgpu::Color to_gpu(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Clear colour for the blur intermediates; any pixels outside the scissor rectangles stay this
// colour.
constexpr wgpu::Color kOpaqueBlack{0, 0, 0, 1};

// Every pass clears its attachment and never loads it, so each target's previous contents are
// discarded whenever a pass begins on it.
wgpu::RenderPassEncoder begin_pass(wgpu::CommandEncoder& encoder, const wgpu::TextureView& view, wgpu::Color clear) {
  wgpu::RenderPassDescriptor d;
  d.label = "orvel-pass";
  wgpu::RenderPassColorAttachment a;
  a.view = view;
  a.load_op = wgpu::LoadOp::Clear;
  a.store_op = wgpu::StoreOp::Store;
  a.clear_value = clear;
  d.color_attachments = {a};
  return encoder.begin_render_pass(d);
}

void full_screen(Renderer& r, wgpu::RenderPassEncoder& pass, const wgpu::RenderPipeline& pipeline,
                 const RenderTarget& source) {
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, r.bind_group);
  pass.set_bind_group(1, source.bind_group);
  // Three vertices with no vertex buffer: the pipeline builds the covering triangle itself, with
  // bind group 0 holding the renderer's shared resources and group 1 the texture being read.
  pass.draw(3, 1, 0, 0);
}

// A blur pass writing only the parts the windows need: the full-screen triangle once per rectangle.
void full_screen_within(Renderer& r, wgpu::RenderPassEncoder& pass, const wgpu::RenderPipeline& pipeline,
                        const RenderTarget& source, const std::vector<PixelRect>& rects) {
  for (const PixelRect& s : rects) {
    // Scissor size is the rect's far corner minus its near corner; the scissor stays in effect for
    // the rest of the pass, which ends right after the loop.
    pass.set_scissor_rect(s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
    full_screen(r, pass, pipeline, source);
  }
}

void instanced(wgpu::RenderPassEncoder& pass, const wgpu::RenderPipeline& pipeline, const wgpu::BindGroup& group0,
               const wgpu::BindGroup* group1, const wgpu::Buffer& buffer, InstanceRange range) {
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group0);
  if (group1 != nullptr) pass.set_bind_group(1, *group1);
  pass.set_vertex_buffer(0, buffer);
  // Six vertices per instance, and first_instance set to range.start so the pipeline reads that
  // range's records out of the shared instance buffer.
  pass.draw(6, range.count(), 0, range.start);
}

void ensure_blur_targets(Renderer& r) {
  // Only the scene size is compared; the half, quarter and result sizes all derive from it, so
  // equal scene sizes mean the existing targets still fit.
  const BlurTargetSizes sizes = blur_target_sizes(r.config.width, r.config.height);
  if (r.blur_targets && r.blur_targets->width == sizes.scene.width && r.blur_targets->height == sizes.scene.height)
    return;
  auto make = [&](const char* label, TargetSize s) {
    return create_render_target(r.device, r.config.format, r.image_layout, label, s.width, s.height);
  };
  r.blur_targets.reset();  // the old targets go before the new ones are made
  r.blur_targets = BlurTargets{make("orvel-blur-scene", sizes.scene), make("orvel-blur-half", sizes.half),
                               make("orvel-blur-quarter", sizes.quarter), make("orvel-blur-result", sizes.result),
                               sizes.scene.width, sizes.scene.height};
}

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  // The empty case is handled before memcmp because an empty vector's data() may be null, and
  // memcmp on a null pointer is undefined even for zero bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <typename T>
bool same_bytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Records compared as bytes must hold no padding, whose bytes are anyone's.
static_assert(sizeof(ImageDraw) == sizeof(IconIn) + sizeof(uint32_t));
static_assert(sizeof(Rgba) == 16 && sizeof(Rect) == 16 && sizeof(Point) == 8);

bool same_texts(const std::vector<TextDraw>& a, const std::vector<TextDraw>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Colour, clip and origin are compared as bytes, while the key uses its own operator==.
    if (!same_bytes(a[i].color, b[i].color) || !same_bytes(a[i].clip, b[i].clip) ||
        !same_bytes(a[i].origin, b[i].origin) || !(a[i].key == b[i].key))
      return false;
  }
  return true;
}

// Every text of the list has its layout cached, so the glyph pass would draw each of them.
bool all_laid_out(const DrawList& list, const TextEngine& text) {
  for (const DrawLayer& layer : list.layers)
    for (const TextDraw& t : layer.texts)
      if (find_layout(text, t.key) == nullptr) return false;
  return true;
}

// Whether this frame would make the picture the last one made: the same draw list byte for byte, the same
// texts over the same layouts and glyph atlas, the same surface, clear colour and pictures.
bool same_as_last_frame(const Renderer& r, const DrawList& list, const TextEngine& text, Rgba clear) {
  // Reuse needs all of these: a valid record, settled glyphs, the same TextEngine object by
  // address, no resource changes, the same surface size and format, a byte-equal clear colour, the
  // same atlas generation and side, and no atlas uploads waiting.
  const LastFrame& last = r.last_frame;
  if (!last.valid || !last.glyphs_settled || last.text != &text || last.resource_changes != r.resource_changes ||
      last.width != r.config.width || last.height != r.config.height || last.format != r.config.format ||
      !same_bytes(last.clear, clear) || last.atlas_generation != r.glyph_atlas.generation.id() ||
      last.atlas_side != r.glyph_atlas.side || !r.glyph_atlas.pending_uploads.empty())
    return false;
  for (std::size_t l = 0; l < kLayerCount; ++l) {
    const DrawLayer& a = list.layers[l];
    const DrawLayer& b = last.list.layers[l];
    if (!same_bytes(a.blurs, b.blurs) || !same_bytes(a.rects, b.rects) || !same_bytes(a.paths, b.paths) ||
        !same_bytes(a.images, b.images) || !same_bytes(a.icons, b.icons) || !same_texts(a.texts, b.texts))
      return false;
  }
  // Even with byte-equal lists, a text whose layout is now missing would draw differently from
  // last time, so the frame is not reused.
  return all_laid_out(list, text);
}

void remember_frame(Renderer& r, const DrawList& list, const TextEngine& text, Rgba clear, bool glyphs_settled) {
  LastFrame& last = r.last_frame;
  // Each layer's vectors are copied into last.list, so the next frame's comparison needs no
  // reference into the caller's list.
  for (std::size_t l = 0; l < kLayerCount; ++l) {
    const DrawLayer& from = list.layers[l];
    DrawLayer& to = last.list.layers[l];
    to.blurs = from.blurs;
    to.rects = from.rects;
    to.paths = from.paths;
    to.images = from.images;
    to.icons = from.icons;
    to.texts = from.texts;
  }
  last.clear = clear;
  last.width = r.config.width;
  last.height = r.config.height;
  last.format = r.config.format;
  last.text = &text;
  last.resource_changes = r.resource_changes;
  last.atlas_generation = r.glyph_atlas.generation.id();
  last.atlas_side = r.glyph_atlas.side;
  // Glyphs count as settled only if the glyph pass settled and every text still has a layout.
  last.glyphs_settled = glyphs_settled && all_laid_out(list, text);
  last.valid = true;
}

}  // namespace

// Success and Suboptimal can be drawn to; Timeout and Occluded just skip this frame; Outdated,
// Lost, Validation and any status not listed end up asking for a reconfigure.
FrameOutcome acquisition_outcome(wgpu::SurfaceStatus status) {
  switch (status) {
    case wgpu::SurfaceStatus::Success:
    case wgpu::SurfaceStatus::Suboptimal:
      return FrameOutcome::Drawn;
    case wgpu::SurfaceStatus::Timeout:
    case wgpu::SurfaceStatus::Occluded:
      return FrameOutcome::Skipped;
    case wgpu::SurfaceStatus::Outdated:
    case wgpu::SurfaceStatus::Lost:
    case wgpu::SurfaceStatus::Validation:
      break;
  }
  return FrameOutcome::Reconfigure;
}

void upload_instances(wgpu::Device& device, wgpu::Queue& queue, InstanceBuffer& buffer, const char* label,
                      const void* records, std::size_t count, std::size_t record_size) {
  // With nothing to upload, the buffer keeps its old contents and capacity; that layer's empty
  // ranges mean nothing is drawn from it.
  if (count == 0) return;
  const uint64_t bytes = static_cast<uint64_t>(count) * record_size;
  const uint64_t capacity = grown_capacity(buffer.capacity, bytes);
  // A new buffer is made only when grown_capacity returns a different capacity. The old one is
  // destroyed first, and the new one is vertex-usable, copy-writable and not mapped at creation.
  if (capacity != buffer.capacity) {
    if (buffer.buffer) buffer.buffer.destroy();
    buffer.buffer = device.create_buffer(
        {label, capacity, wgpu::BufferUsage::Vertex | wgpu::BufferUsage::CopyDst, false});
    buffer.capacity = capacity;
  }
  queue.write_buffer(buffer.buffer, 0, {static_cast<const uint8_t*>(records), static_cast<std::size_t>(bytes)});
}

void upload_rect_instances(wgpu::Device& device, wgpu::Queue& queue, InstanceBuffer& buffer, const char* label,
                           const RectIn* instances, std::size_t count) {
  upload_instances(device, queue, buffer, label, instances, count, kRectInSize);
}

void upload_quad_instances(wgpu::Device& device, wgpu::Queue& queue, InstanceBuffer& buffer, const char* label,
                           const IconIn* instances, std::size_t count) {
  upload_instances(device, queue, buffer, label, instances, count, kIconInSize);
}

FrameRanges prepare_frame(Renderer& r, const DrawList& list, TextEngine& text) {
  // Viewport width and height in the first two components; the other two are zero.
  const Globals globals{{static_cast<float>(r.config.width), static_cast<float>(r.config.height), 0, 0}};
  r.queue.write_buffer(r.globals, 0, {reinterpret_cast<const uint8_t*>(&globals), sizeof globals});

  FrameRanges ranges;
  FrameScratch& s = r.scratch;
  // Fills the scratch vectors and the per-kind, per-layer ranges; every upload below reads what
  // this writes.
  gather_instances(list, s, ranges);

  upload_quad_instances(r.device, r.queue, r.images, "orvel-images", s.images.data(), s.images.size());
  upload_rect_instances(r.device, r.queue, r.rects, "orvel-rects", s.rects.data(), s.rects.size());
  upload_quad_instances(r.device, r.queue, r.icons, "orvel-icons", s.icons.data(), s.icons.size());
  upload_instances(r.device, r.queue, r.paths, "orvel-paths", s.paths.data(), s.paths.size(), kPathInSize);
  upload_rect_instances(r.device, r.queue, r.blurs, "orvel-blurs", s.blurs.data(), s.blurs.size());

  // Blur targets are made or resized only in frames that contain a blur.
  if (ranges.blur) ensure_blur_targets(r);

  const GlyphPassResult glyphs = run_glyph_pass(r.glyph_atlas, text, list, s, ranges, [&r](uint32_t old_side, uint32_t new_side) {
    // When the atlas side changes, a new glyph texture of the new side replaces the old before any
    // upload below is written.
    if (new_side != old_side) r.glyph_texture = create_glyph_atlas_texture(r.device, r.image_layout, new_side);
  });

  for (GlyphUpload& up : r.glyph_atlas.pending_uploads) {
    // Bytes per row equals the upload's width, so each texel is one byte; uploads land at their
    // atlas position in whichever texture is current after the glyph pass.
    r.queue.write_texture({r.glyph_texture.texture, 0, {up.x, up.y, 0}, wgpu::TextureAspect::All}, up.pixels,
                          {0, up.width, up.height}, {up.width, up.height, 1});
  }
  r.glyph_atlas.pending_uploads.clear();
  // Releases the list's storage too, not only its elements.
  r.glyph_atlas.pending_uploads.shrink_to_fit();

  upload_quad_instances(r.device, r.queue, r.glyphs, "orvel-glyphs", s.glyphs.data(), s.glyphs.size());
  // Settled only when the glyph pass finished complete on its first attempt; anything else makes
  // the next frame redraw instead of reuse.
  ranges.glyphs_settled = glyphs.attempts == 1 && glyphs.complete;
  return ranges;
}

void draw_layer(Renderer& r, wgpu::RenderPassEncoder& pass, const DrawList& list, std::size_t layer,
                const FrameRanges& ranges) {
  const Pipelines& p = r.pipelines;
  // Within a layer, rects, paths, images, icons and glyphs are drawn in that order, so later kinds
  // cover earlier ones.
  if (const InstanceRange range = ranges.at(InstanceKind::Rects, layer); !range.empty())
    instanced(pass, p.rect, r.bind_group, nullptr, r.rects.buffer, range);
  if (const InstanceRange range = ranges.at(InstanceKind::Paths, layer); !range.empty())
    instanced(pass, p.path, r.bind_group, nullptr, r.paths.buffer, range);
  if (const InstanceRange range = ranges.at(InstanceKind::Images, layer); !range.empty()) {
    const std::vector<ImageDraw>& images = list.layers[layer].images;
    // Images are drawn one instance at a time because each binds its own texture group; instance i
    // in the range is taken to be image i of this layer.
    for (std::size_t i = 0; i < images.size(); ++i) {
      const uint32_t index = images[i].image;
      if (index >= r.uploaded.size()) continue;  // unknown image: not drawn, keeps its instance slot
      const InstanceRange one{range.start + static_cast<uint32_t>(i), range.start + static_cast<uint32_t>(i) + 1};
      instanced(pass, p.image, r.bind_group, &r.uploaded[index].bind_group, r.images.buffer, one);
    }
  }
  if (const InstanceRange range = ranges.at(InstanceKind::Icons, layer); !range.empty())
    instanced(pass, p.icon, r.bind_group, nullptr, r.icons.buffer, range);
  if (const InstanceRange range = ranges.at(InstanceKind::Glyphs, layer); !range.empty())
    instanced(pass, p.glyph, r.bind_group, &r.glyph_texture.bind_group, r.glyphs.buffer, range);
}

void encode_passes(Renderer& r, wgpu::CommandEncoder& encoder, const wgpu::TextureView& surface_view,
                   const DrawList& list, Rgba clear, const FrameRanges& ranges) {
  // With no blur, or no blur targets made, every layer goes straight to the surface in one pass.
  if (!ranges.blur || !r.blur_targets) {
    wgpu::RenderPassEncoder pass = begin_pass(encoder, surface_view, to_gpu(clear));
    for (std::size_t l = 0; l < kLayerCount; ++l) draw_layer(r, pass, list, l, ranges);
    pass.end();
    return;
  }
  const BlurTargets& t = *r.blur_targets;
  // Layers below scene_layers become the blurred backdrop; the count is clamped so a larger value
  // cannot index past the layers.
  const std::size_t scene_layers = static_cast<std::size_t>(std::min<uint64_t>(ranges.scene_layers, kLayerCount));

  wgpu::RenderPassEncoder scene = begin_pass(encoder, t.scene.view, to_gpu(clear));
  for (std::size_t l = 0; l < scene_layers; ++l) draw_layer(r, scene, list, l, ranges);
  scene.end();

  // The blur windows see only part of the blurred backdrop; the passes make only that part.
  const BlurScissors scissors = blur_scissors(r.scratch.blurs, blur_target_sizes(t.width, t.height));
  // Downsample scene to half, half to quarter, then upsample quarter into result; each pass reads
  // the target the previous one wrote.
  wgpu::RenderPassEncoder half = begin_pass(encoder, t.half.view, kOpaqueBlack);
  full_screen_within(r, half, r.pipelines.blur_down, t.scene, scissors.half);
  half.end();
  wgpu::RenderPassEncoder quarter = begin_pass(encoder, t.quarter.view, kOpaqueBlack);
  full_screen_within(r, quarter, r.pipelines.blur_down, t.half, scissors.quarter);
  quarter.end();
  wgpu::RenderPassEncoder result = begin_pass(encoder, t.result.view, kOpaqueBlack);
  full_screen_within(r, result, r.pipelines.blur_up, t.quarter, scissors.result);
  result.end();

  wgpu::RenderPassEncoder main = begin_pass(encoder, surface_view, to_gpu(clear));
  // The backdrop is blitted only if some layer went into it; otherwise the surface keeps just the
  // clear colour.
  if (scene_layers > 0) full_screen(r, main, r.pipelines.blit, t.scene);
  for (std::size_t l = scene_layers; l < kLayerCount; ++l) {
    // Each upper layer's blur windows, sampling the result target, are drawn before that layer's
    // own content, so the content sits on top of them.
    if (const InstanceRange range = ranges.at(InstanceKind::Blurs, l); !range.empty())
      instanced(main, r.pipelines.blur_window, r.bind_group, &t.result.bind_group, r.blurs.buffer, range);
    draw_layer(r, main, list, l, ranges);
  }
  main.end();
}

FrameOutcome render_frame(Renderer& r, const DrawList& list, TextEngine& text, Rgba clear) {
  // No surface means nothing to draw into this frame.
  if (!r.surface) return FrameOutcome::Skipped;
  wgpu::SurfaceTexture frame = r.surface->get_current_texture();
  const FrameOutcome outcome = acquisition_outcome(frame.status);
  // A Drawn status with no texture is treated as Skipped; Skipped and Reconfigure are returned as
  // they are.
  if (outcome != FrameOutcome::Drawn || !frame.texture) return outcome == FrameOutcome::Drawn ? FrameOutcome::Skipped : outcome;

  // A frame equal to the last leaves the window as it is. A suboptimal surface is drawn to all the same,
  // as every other frame is, so that what it hands over is a frame of its own.
  if (frame.status == wgpu::SurfaceStatus::Success && same_as_last_frame(r, list, text, clear) &&
      r.surface->still_shows_last_present()) {
    // No commands are encoded or presented; only the count of frames left on screen grows.
    ++r.frames_left_shown;
    return FrameOutcome::Drawn;
  }
  r.last_frame.valid = false;  // until this frame is presented

  const FrameRanges ranges = prepare_frame(r, list, text);
  const wgpu::TextureView view = frame.texture.create_view();
  wgpu::CommandEncoder encoder = r.device.create_command_encoder({"orvel-encoder"});
  encode_passes(r, encoder, view, list, clear, ranges);
  r.queue.submit(encoder.finish());
  r.surface->present();
  // Recorded only after present, so a frame that never reaches present leaves last_frame invalid
  // and the next frame is drawn in full.
  remember_frame(r, list, text, clear, ranges.glyphs_settled);
  return FrameOutcome::Drawn;
}

}  // namespace orvl
