// The queue: buffer and texture writes and submission, where a pass repeating the inputs that made its
// target's picture is reused instead of shaded.

#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// ---- queue --------------------------------------------------------------------------------------------

void Queue::write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data) {
  // A lost device drops the write silently.
  if (s_->is_lost()) return;
  const auto& b = Access::state(buffer);
  std::string problem;
  // The checks run in order and only the first failure is reported; offset is compared with size
  // before size - offset is taken, so that subtraction cannot wrap: size 64, offset 60 and 8 bytes
  // give 8 > 4, outside the buffer.
  if (!b || !b->valid) problem = "the buffer is invalid";
  else if (b->destroyed) problem = "the buffer is destroyed";
  else if (!(b->usage & BufferUsage::CopyDst)) problem = "the buffer lacks CopyDst usage";
  else if (offset % 4 || data.size() % 4) problem = "offset and size must be multiples of 4";
  else if (offset > b->size || data.size() > b->size - offset) problem = "the write lies outside the buffer";
  else if (b->mapped) problem = "the buffer is mapped";
  if (!problem.empty()) {
    return s_->report(ErrorType::Validation, strf("write_buffer {}: {}", quoted(b ? b->label : ""), problem));
  }
  // An empty write copies nothing but is still logged.
  if (!data.empty()) std::memcpy(b->data.data() + offset, data.data(), data.size());
  s_->append_log(LogWriteBuffer{b->label, offset, data.size()});
}

void Queue::write_texture(const TexelCopyTextureInfo& dst, std::span<const uint8_t> data,
                          const TexelCopyBufferLayout& layout, const Extent3D& size) {
  if (s_->is_lost()) return;
  const auto& t = Access::state(dst.texture);
  std::string problem;
  uint32_t bpt = 0;
  uint64_t row_len = 0;
  if (!t || !t->valid) {
    problem = "the texture is invalid";
  } else if (t->destroyed) {
    problem = "the texture is destroyed";
  } else {
    // row_len is the number of bytes one row of the copy takes: width 10 at 4 bytes a texel is 40.
    bpt = bytes_per_texel(t->desc.format);
    row_len = uint64_t(size.width) * bpt;
    // Each mip level halves the size but never drops below 1: width 100 at level 2 is 25, and
    // width 2 at level 3 is 1.
    const uint32_t mip_w = std::max(1u, t->desc.size.width >> dst.mip_level);
    const uint32_t mip_h = std::max(1u, t->desc.size.height >> dst.mip_level);
    if (!(t->desc.usage & TextureUsage::CopyDst)) problem = "the texture lacks CopyDst usage";
    else if (dst.mip_level >= t->desc.mip_level_count) problem = "the mip level is outside the texture";
    else if (dst.aspect != TextureAspect::All) problem = "colour textures have only the All aspect";
    else if (uint64_t(dst.origin.x) + size.width > mip_w || uint64_t(dst.origin.y) + size.height > mip_h ||
             uint64_t(dst.origin.z) + size.depth_or_array_layers > t->desc.size.depth_or_array_layers)
      problem = strf("origin ({}, {}) with extent {}x{} lies outside the {}x{} texture", dst.origin.x, dst.origin.y,
                     size.width, size.height, mip_w, mip_h);
    else if (size.height > 1 && !layout.bytes_per_row) problem = "bytes_per_row is needed for more than one row";
    else if (size.depth_or_array_layers > 1 && !layout.rows_per_image)
      problem = "rows_per_image is needed for more than one image";
    else if (layout.bytes_per_row && *layout.bytes_per_row < row_len)
      problem = strf("bytes_per_row {} is below the row's {} bytes", *layout.bytes_per_row, row_len);
    else if (layout.rows_per_image && *layout.rows_per_image < size.height)
      problem = "rows_per_image is below the height";
    else if (size.width && size.height && size.depth_or_array_layers) {
      // The last row needs only row_len, not a whole pitch: pitch 256, height 3, one layer,
      // row_len 40 and offset 0 need 512 + 40 = 552 bytes.
      const uint64_t pitch = layout.bytes_per_row.value_or(0);
      const uint64_t image = pitch * layout.rows_per_image.value_or(size.height);
      const uint64_t need =
          layout.offset + image * (size.depth_or_array_layers - 1) + pitch * (size.height - 1) + row_len;
      if (layout.offset > data.size() || need > data.size())
        problem = strf("the data holds {} bytes, {} needed", data.size(), need);
    }
  }
  if (!problem.empty()) {
    return s_->report(ErrorType::Validation, strf("write_texture {}: {}", quoted(t ? t->label : ""), problem));
  }
  // The CPU device keeps level 0, layer 0 only; writes to other levels and layers have nothing to land in.
  if (dst.mip_level == 0 && dst.origin.z == 0 && size.width && size.height && size.depth_or_array_layers) {
    // pitch is 0 only for a single row, where y is always 0 and never multiplies it.
    const uint64_t pitch = layout.bytes_per_row.value_or(0);
    for (uint32_t y = 0; y < size.height; ++y) {
      // Rows land at the texture's row_bytes stride, starting origin.x texels into row origin.y +
      // y.
      std::memcpy(t->data.data() + (std::size_t(dst.origin.y) + y) * t->row_bytes + std::size_t(dst.origin.x) * bpt,
                  data.data() + layout.offset + y * pitch, row_len);
    }
    // Changing the texels bumps the version, marks the written rectangle and empties made_by, so a
    // later pass that repeats older inputs is shaded instead of reused.
    ++t->version;
    t->mark_changed(dst.origin.x, dst.origin.y, dst.origin.x + size.width, dst.origin.y + size.height);
    t->made_by.clear();
    t->shading.reset();
  }
  // Writes to other levels or layers land nowhere but are still logged.
  s_->append_log(LogWriteTexture{t->label, dst.origin, size});
}

void Queue::submit(std::span<const CommandBuffer> commands) {
  if (s_->is_lost()) return;
  // Every command buffer is checked before any is executed, so a single failure runs none of the
  // batch.
  for (const CommandBuffer& cb : commands) {
    const auto& c = Access::state(cb);
    if (!c || !c->valid) {
      return s_->report(ErrorType::Validation, strf("submit: command buffer {} is invalid", quoted(c ? c->label : "")));
    }
    if (c->submitted) return s_->report(ErrorType::Validation, "submit: a command buffer was submitted twice");
    for (const PassRecord& pass : c->passes) {
      if (pass.target->texture->destroyed)
        return s_->report(ErrorType::Validation, "submit: a pass draws into a destroyed texture");
      for (const DrawCommand& d : pass.draws) {
        for (const auto& vb : d.vertex_buffers)
          if (vb.buffer && vb.buffer->destroyed)
            return s_->report(ErrorType::Validation, "submit: a draw uses a destroyed buffer");
        for (const auto& g : d.groups) {
          // Unset bind group slots are null and skipped.
          if (!g) continue;
          for (const auto& e : g->entries) {
            if ((e.buffer && e.buffer->destroyed) || (e.view && e.view->texture->destroyed))
              return s_->report(ErrorType::Validation, "submit: a bind group uses a destroyed resource");
          }
        }
      }
    }
  }
  // The lock spans every pass, and all passes share the device's pass_inputs buffer.
  std::lock_guard lock(s_->submit_mutex);
  // Kept by the device: a launcher scene's inputs run to a couple of hundred kilobytes, and a fresh vector
  // each pass grew through fresh allocations, the largest of them on fresh pages that faulted in (a third
  // of the time the pass's inputs took).
  std::vector<uint8_t>& inputs = s_->pass_inputs;
  for (const CommandBuffer& cb : commands) {
    const auto& c = Access::state(cb);
    c->submitted = true;
    for (const PassRecord& pass : c->passes) {
      TextureState& target = *pass.target->texture;
      // clear() keeps the capacity, so later passes refill the buffer without allocating.
      inputs.clear();
      pass_inputs(pass, inputs);
      // A pass is reused only when its target's recorded inputs equal this pass's byte for byte;
      // an empty made_by, left after a texture write or a discarded pass, never matches.
      const bool reuse = !target.made_by.empty() && target.made_by == inputs;
      // execute_pass is told whether to reuse, and both cases still go through it.
      execute_pass(*s_, pass, reuse);
      // On reuse, made_by already equals the inputs, so it is left as it is.
      if (reuse) continue;
      // A discarded pass leaves nothing a later pass could count on. Copied rather than swapped, so that
      // each target keeps a buffer of its own inputs' size.
      if (pass.store_op == StoreOp::Store) target.made_by.assign(inputs.begin(), inputs.end());
      else target.made_by.clear();
    }
  }
}

}  // namespace orvl::wgpu
