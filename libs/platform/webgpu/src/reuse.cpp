// What a pass's pixels depend on, written out byte for byte so that two passes can be compared exactly.
// A frame that repeats the previous one (the launcher redraws about 60 times a second whether or not
// anything moved) then costs a copy and a comparison of its inputs instead of shading every pixel. The
// same byte forms, draw by draw, let a pass that did change shade only the tiles whose inputs changed.

#include <atomic>
#include <cstring>

#include "internal.hpp"

namespace orvl::wgpu::detail {

uint64_t next_serial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

template <class T>
void put(std::vector<uint8_t>& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

void put_bytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, uint64_t offset, uint64_t size) {
  // Ranges were validated when recorded; a range past the end (a shrunk buffer cannot exist) reads nothing.
  const uint64_t start = std::min<uint64_t>(offset, data.size());
  const uint64_t count = std::min<uint64_t>(size, data.size() - start);
  put(out, count);
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
             data.begin() + static_cast<std::ptrdiff_t>(start + count));
}

void put_texture(std::vector<uint8_t>& out, const TextureState& t) {
  put(out, t.serial);
  put(out, t.version);
}

void put_scissor(std::vector<uint8_t>& out, const ScissorRect& s) {
  put(out, s.set);
  if (!s.set) return;
  put(out, s.x);
  put(out, s.y);
  put(out, s.width);
  put(out, s.height);
}

// A draw's counts, scissor and the vertex-buffer ranges it reads.
void put_geometry(std::vector<uint8_t>& out, const DrawCommand& d) {
  const RenderPipelineState& p = *d.pipeline;
  put(out, d.vertex_count);
  put(out, d.instance_count);
  put(out, d.first_vertex);
  put(out, d.first_instance);
  put_scissor(out, d.scissor);
  for (size_t slot = 0; slot < p.buffers.size() && slot < d.vertex_buffers.size(); ++slot) {
    const VertexBinding& vb = d.vertex_buffers[slot];
    if (!vb.buffer) {
      put(out, uint64_t{0});
      continue;
    }
    // Only the records the draw reaches matter; the rest of a large instance buffer may hold anything.
    const VertexBufferLayout& layout = p.buffers[slot];
    const uint64_t records = layout.step_mode == VertexStepMode::Instance
                                 ? uint64_t{d.first_instance} + d.instance_count
                                 : uint64_t{d.first_vertex} + d.vertex_count;
    put_bytes(out, vb.buffer->data, vb.offset, std::min(vb.size, records * layout.array_stride));
  }
}

}  // namespace

void pass_key(const PassRecord& pass, std::vector<uint8_t>& out) {
  const TextureState& target = *pass.target->texture;
  put(out, pass.target->format);
  put(out, target.desc.size.width);
  put(out, target.desc.size.height);
  put(out, pass.load_op);
  put(out, pass.store_op);
  put(out, pass.clear_value.r);
  put(out, pass.clear_value.g);
  put(out, pass.clear_value.b);
  put(out, pass.clear_value.a);
}

void draw_key(const DrawCommand& d, DrawKey& key) {
  key.bytes.clear();
  key.near.reset();
  key.geometry.clear();
  put_geometry(key.geometry, d);
  const RenderPipelineState& p = *d.pipeline;
  const float reach = p.fragment->near_reach;
  put(key.bytes, p.serial);
  for (size_t g = 0; g < p.layout->groups.size() && g < d.groups.size(); ++g) {
    const BindGroupState* group = d.groups[g].get();
    put(key.bytes, group ? group->entries.size() : size_t{0});
    if (!group) continue;
    for (const BoundEntry& e : group->entries) {
      put(key.bytes, e.binding);
      if (e.buffer) put_bytes(key.bytes, e.buffer->data, e.offset, e.size);
      if (e.view) {
        const TextureState& t = *e.view->texture;
        if (g == 1 && e.binding == 0 && reach >= 0) {
          // Read near the fragment: which texels changed is asked tile by tile instead.
          put(key.bytes, t.serial);
          key.near = NearRead{&t, t.serial, t.version, reach};
        } else {
          put_texture(key.bytes, t);
        }
        put(key.bytes, e.view->format);
      }
      if (e.sampler) put(key.bytes, e.sampler->serial);
    }
  }
}

void pass_inputs(const PassRecord& pass, std::vector<uint8_t>& out) {
  const TextureState& target = *pass.target->texture;
  pass_key(pass, out);
  if (pass.load_op == LoadOp::Load) put_texture(out, target);
  put(out, pass.draws.size());
  for (const DrawCommand& d : pass.draws) {
    const RenderPipelineState& p = *d.pipeline;
    put(out, p.serial);
    put_geometry(out, d);
    for (size_t g = 0; g < p.layout->groups.size() && g < d.groups.size(); ++g) {
      const BindGroupState* group = d.groups[g].get();
      put(out, group ? group->entries.size() : size_t{0});
      if (!group) continue;
      for (const BoundEntry& e : group->entries) {
        put(out, e.binding);
        if (e.buffer) put_bytes(out, e.buffer->data, e.offset, e.size);
        if (e.view) {
          put_texture(out, *e.view->texture);
          put(out, e.view->format);
        }
        if (e.sampler) put(out, e.sampler->serial);
      }
    }
  }
}

}  // namespace orvl::wgpu::detail
