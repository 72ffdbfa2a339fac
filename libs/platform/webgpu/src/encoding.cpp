// Command encoders and render pass encoders: recording passes and draws, with the first encoding error
// reported when the encoder is finished.

#include <algorithm>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// True only for a buffer from finish on an encoder that had no error, no open pass and no earlier
// finish, on a device that was not lost.
bool CommandBuffer::valid() const { return s_ && s_->valid; }
const std::string& CommandBuffer::label() const { return s_ ? s_->label : no_label(); }

CommandEncoder Device::create_command_encoder(const CommandEncoderDescriptor& desc) {
  auto e = std::make_shared<CommandEncoderState>();
  e->device = s_;
  e->label = desc.label;
  return Access::make<CommandEncoder>(e);
}

// ---- encoding -----------------------------------------------------------------------------------------

RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDescriptor& desc) {
  // Errors here go through fail, but the pass is still recorded and opened, so the returned
  // encoder's index stays valid and its later calls and end behave as usual.
  PassRecord pass;
  pass.label = desc.label;
  if (s_->finished) s_->fail("begin_render_pass on a finished encoder");
  if (s_->pass_open) s_->fail("begin_render_pass while another pass is open");
  if (desc.color_attachments.size() != 1) {
    s_->fail(strf("pass {}: the CPU device draws into exactly one colour attachment", quoted(desc.label)));
  } else {
    const auto& a = desc.color_attachments[0];
    const auto& view = Access::state(a.view);
    if (!view || !view->valid) s_->fail(strf("pass {}: the attachment view is invalid", quoted(desc.label)));
    else if (!(view->texture->desc.usage & TextureUsage::RenderAttachment))
      s_->fail(strf("pass {}: the attachment lacks RenderAttachment usage", quoted(desc.label)));
    else if (a.resolve_target) s_->fail(strf("pass {}: resolve targets need multisampling", quoted(desc.label)));
    // The target is kept even when an attachment check above failed.
    pass.target = view;
    pass.load_op = a.load_op;
    pass.store_op = a.store_op;
    pass.clear_value = a.clear_value;
  }
  s_->pass_open = true;
  s_->passes.push_back(std::move(pass));
  return Access::make_pass(s_, static_cast<uint32_t>(s_->passes.size() - 1));
}

// A command buffer is always returned; the recorded passes are moved into it only on success, so
// any failure yields an empty, invalid buffer.
CommandBuffer CommandEncoder::finish(std::string label) {
  auto c = std::make_shared<CommandBufferState>();
  c->device = s_->device;
  c->label = std::move(label);
  if (s_->finished) s_->fail("finish called twice");
  if (s_->pass_open) s_->fail("finish with a pass still open");
  s_->finished = true;
  // On a lost device no error is reported at all.
  if (s_->device->is_lost()) return Access::make<CommandBuffer>(c);
  if (s_->error) {
    s_->device->report(ErrorType::Validation, strf("command encoder {}: {}", quoted(s_->label), *s_->error));
    return Access::make<CommandBuffer>(c);
  }
  c->passes = std::move(s_->passes);
  c->valid = true;
  return Access::make<CommandBuffer>(c);
}

namespace {
// A null state returns silently. An index out of range, an ended pass or no open pass records an
// error, so calls on an encoder whose pass has ended fail.
PassRecord* open_pass(const std::shared_ptr<CommandEncoderState>& s, uint32_t index, const char* op) {
  if (!s) return nullptr;
  if (index >= s->passes.size() || s->passes[index].ended || !s->pass_open) {
    s->fail(strf("{} on a pass that has ended", op));
    return nullptr;
  }
  return &s->passes[index];
}
}  // namespace

// Only validity is checked here; layout and format agreement wait for draw.
void RenderPassEncoder::set_pipeline(const RenderPipeline& pipeline) {
  PassRecord* p = open_pass(s_, pass_, "set_pipeline");
  if (!p) return;
  const auto& st = Access::state(pipeline);
  if (!st || !st->valid) return s_->fail(strf("set_pipeline with invalid pipeline {}", quoted(st ? st->label : "")));
  p->current.pipeline = st;
}

// The index must be below kMaxBindGroups, and any dynamic offsets are rejected.
void RenderPassEncoder::set_bind_group(uint32_t index, const BindGroup& group,
                                       std::span<const uint32_t> dynamic_offsets) {
  PassRecord* p = open_pass(s_, pass_, "set_bind_group");
  if (!p) return;
  const auto& st = Access::state(group);
  if (index >= kMaxBindGroups) return s_->fail(strf("set_bind_group index {} is above the limit", index));
  if (!st || !st->valid) return s_->fail(strf("set_bind_group {} with an invalid bind group", index));
  if (!dynamic_offsets.empty()) return s_->fail("dynamic offsets given for a group without dynamic bindings");
  p->current.groups[index] = st;
}

void RenderPassEncoder::set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset,
                                          std::optional<uint64_t> size) {
  PassRecord* p = open_pass(s_, pass_, "set_vertex_buffer");
  if (!p) return;
  const auto& st = Access::state(buffer);
  if (slot >= p->current.vertex_buffers.size()) return s_->fail(strf("vertex buffer slot {} is above the limit", slot));
  if (!st || !st->valid) return s_->fail(strf("set_vertex_buffer {} with an invalid buffer", slot));
  if (!(st->usage & BufferUsage::Vertex)) return s_->fail(strf("buffer {} lacks Vertex usage", quoted(st->label)));
  if (offset % 4) return s_->fail("vertex buffer offset not a multiple of 4");
  // This check comes before the default size is computed, so st->size - offset cannot wrap. With a
  // 64-byte buffer and offset 16, the binding covers 48 bytes.
  if (offset > st->size) return s_->fail("vertex buffer offset beyond the buffer");
  const uint64_t sz = size.value_or(st->size - offset);
  if (offset + sz > st->size) return s_->fail("vertex buffer range beyond the buffer");
  p->current.vertex_buffers[slot] = {st, offset, sz};
}

// A pass without a target (its attachment failed) ignores the call. The sums are taken in 64 bits,
// so x = 4294967295 with width 2 cannot wrap to 1 and pass.
void RenderPassEncoder::set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  PassRecord* p = open_pass(s_, pass_, "set_scissor_rect");
  if (!p || !p->target || !p->target->texture) return;
  const TextureState& t = *p->target->texture;
  if (uint64_t(x) + width > t.desc.size.width || uint64_t(y) + height > t.desc.size.height)
    return s_->fail(strf("set_scissor_rect ({}, {}) {}x{} reaches outside the {}x{} attachment", x, y, width, height,
                         t.desc.size.width, t.desc.size.height));
  p->current.scissor = {x, y, width, height, true};
}

// Checks the current state against the pipeline, then records a copy of it, so later set_ calls do
// not change draws already recorded.
void RenderPassEncoder::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                             uint32_t first_instance) {
  PassRecord* p = open_pass(s_, pass_, "draw");
  if (!p) return;
  DrawCommand& c = p->current;
  if (!c.pipeline) return s_->fail("draw without a pipeline");
  const RenderPipelineState& pl = *c.pipeline;
  for (uint32_t g = 0; g < pl.layout->groups.size(); ++g) {
    if (!c.groups[g]) return s_->fail(strf("draw with {}: bind group {} is not set", quoted(pl.label), g));
    const auto& want = pl.layout->groups[g];
    const auto& have = c.groups[g]->layout;
    // Different layout objects still match when their entries agree by binding, visibility and
    // kind of type (the variant index, not the type's details).
    if (want != have) {
      // Layouts made from equal descriptors are interchangeable.
      bool same = want->entries.size() == have->entries.size();
      for (std::size_t i = 0; same && i < want->entries.size(); ++i) {
        const auto& a = want->entries[i];
        const BindGroupLayoutEntry* b = have->find(a.binding);
        same = b && b->visibility == a.visibility && b->type.index() == a.type.index();
      }
      if (!same) return s_->fail(strf("draw with {}: bind group {} does not match the layout", quoted(pl.label), g));
    }
  }
  if (p->target && pl.target_format != p->target->format)
    return s_->fail(strf("draw with {}: pipeline target {} but attachment {}", quoted(pl.label),
                         format_name(pl.target_format), format_name(p->target->format)));
  for (uint32_t slot = 0; slot < pl.buffers.size(); ++slot) {
    const VertexBufferLayout& b = pl.buffers[slot];
    if (b.attributes.empty()) continue;
    const VertexBinding& vb = c.vertex_buffers[slot];
    if (!vb.buffer) return s_->fail(strf("draw with {}: vertex buffer {} is not set", quoted(pl.label), slot));
    const bool per_instance = b.step_mode == VertexStepMode::Instance;
    const uint64_t count =
        per_instance ? uint64_t(first_instance) + instance_count : uint64_t(first_vertex) + vertex_count;
    if (count == 0) continue;
    uint64_t last = 0;
    for (const VertexAttribute& a : b.attributes) last = std::max<uint64_t>(last, a.offset + 4u * components(a.format));
    // With stride 16 and attributes of two components at offsets 0 and 8, last is max(8, 16) = 16;
    // three vertices from 0 then need 2 * 16 + 16 = 48 bytes.
    const uint64_t need = (count - 1) * b.array_stride + last;
    if (need > vb.size)
      return s_->fail(
          strf("draw with {}: vertex buffer {} holds {} bytes, {} needed", quoted(pl.label), slot, vb.size, need));
  }
  DrawCommand d = c;
  d.vertex_count = vertex_count;
  d.instance_count = instance_count;
  d.first_vertex = first_vertex;
  d.first_instance = first_instance;
  p->draws.push_back(std::move(d));
}

// Clearing current releases the pipeline, groups and buffers it holds; the recorded draws keep
// their own copies.
void RenderPassEncoder::end() {
  PassRecord* p = open_pass(s_, pass_, "end");
  if (!p) return;
  p->ended = true;
  p->current = {};
  s_->pass_open = false;
}

}  // namespace orvl::wgpu
