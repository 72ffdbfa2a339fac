// Bind group layouts, bind groups and pipeline layouts: creation, validation and accessors.

#include <algorithm>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

namespace detail {

// Linear scan that returns the first entry with this binding number, or null; a layout that passed
// creation has no duplicate numbers, so at most one entry can match.
const BindGroupLayoutEntry* BindGroupLayoutState::find(uint32_t binding) const {
  for (const auto& e : entries)
    if (e.binding == binding) return &e;
  return nullptr;
}

}  // namespace detail

// An empty handle reports invalid and answers label() with no_label(), so the accessors still
// return a reference and never dereference null.
bool BindGroupLayout::valid() const { return s_ && s_->valid; }
const std::string& BindGroupLayout::label() const { return s_ ? s_->label : no_label(); }
bool BindGroup::valid() const { return s_ && s_->valid; }
const std::string& BindGroup::label() const { return s_ ? s_->label : no_label(); }
bool PipelineLayout::valid() const { return s_ && s_->valid; }
const std::string& PipelineLayout::label() const { return s_ ? s_->label : no_label(); }

// The state takes the label and entries before any check, so a rejected layout still carries them;
// only a layout with no problem gets valid set.
BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& desc) {
  auto l = std::make_shared<BindGroupLayoutState>();
  l->label = desc.label;
  l->entries = desc.entries;
  // On a lost device the layout comes back invalid and no error is reported.
  if (s_->is_lost()) return Access::make<BindGroupLayout>(l);
  std::string problem;
  // Stops at the first problem; each entry is compared with every earlier one, so a repeated
  // binding number is caught at its second appearance.
  for (std::size_t i = 0; i < desc.entries.size() && problem.empty(); ++i) {
    const auto& e = desc.entries[i];
    for (std::size_t j = 0; j < i; ++j)
      if (desc.entries[j].binding == e.binding) problem = strf("binding {} appears twice", e.binding);
    if (!problem.empty()) break;
    // Binding numbers run from 0 to kMaxNativeBindings - 1.
    if (e.binding >= kMaxNativeBindings) {
      problem = strf("binding {} is above the CPU device's {}", e.binding, kMaxNativeBindings - 1);
    } else if (e.visibility & ~Flags{7}) {
      problem = "unknown shader stage";
    } else if (const auto* b = std::get_if<BufferBindingLayout>(&e.type)) {
      // Only a writable Storage buffer is refused for the vertex stage; Uniform and
      // ReadOnlyStorage pass, and sampler entries get no checks here.
      if (b->type != BufferBindingType::ReadOnlyStorage && b->type != BufferBindingType::Uniform &&
          (e.visibility & ShaderStage::Vertex))
        problem = "writable storage buffers are not allowed in the vertex stage";
    } else if (const auto* t = std::get_if<TextureBindingLayout>(&e.type)) {
      if (t->multisampled) problem = "multisampled textures are not supported";
      else if (t->view_dimension != TextureViewDimension::D2) problem = "only 2D texture bindings are supported";
    }
  }
  if (!problem.empty()) {
    // The invalid layout is still returned, so a bind group or pipeline layout built on it fails
    // its own validity check.
    s_->report(ErrorType::Validation, strf("create_bind_group_layout {}: {}", quoted(desc.label), problem));
    return Access::make<BindGroupLayout>(l);
  }
  l->valid = true;
  return Access::make<BindGroupLayout>(l);
}

BindGroup Device::create_bind_group(const BindGroupDescriptor& desc) {
  auto g = std::make_shared<BindGroupState>();
  g->label = desc.label;
  // The layout is captured before the lost check, so even a group made on a lost device refers to
  // it.
  g->layout = Access::state(desc.layout);
  if (s_->is_lost()) return Access::make<BindGroup>(g);
  std::string problem;
  const auto& layout = g->layout;
  // A null or invalid layout sets a problem, which makes the loop below break before layout->find
  // is reached.
  if (!layout || !layout->valid) {
    problem = "the layout is invalid";
  } else if (desc.entries.size() != layout->entries.size()) {
    problem = strf("{} entries for a layout of {}", desc.entries.size(), layout->entries.size());
  }
  // Entries are appended in descriptor order as they are checked; the first problem ends the loop.
  for (const auto& e : desc.entries) {
    if (!problem.empty()) break;
    const BindGroupLayoutEntry* le = layout->find(e.binding);
    BoundEntry be;
    be.binding = e.binding;
    if (!le) {
      problem = strf("binding {} is not in the layout", e.binding);
    } else if (const auto* bb = std::get_if<BufferBinding>(&e.resource)) {
      const auto* bl = std::get_if<BufferBindingLayout>(&le->type);
      const auto& buf = Access::state(bb->buffer);
      if (!bl) {
        problem = strf("binding {} expects no buffer", e.binding);
      } else if (!buf || !buf->valid) {
        problem = strf("binding {}: the buffer is invalid", e.binding);
      } else if (bb->offset > buf->size) {
        problem = strf("binding {}: offset beyond the buffer", e.binding);
      } else {
        // With no size, the binding takes the rest of the buffer: a 1024-byte buffer bound at
        // offset 256 gives 768. The earlier offset check keeps this subtraction from wrapping.
        const uint64_t size = bb->size.value_or(buf->size - bb->offset);
        // Storage and ReadOnlyStorage both need Storage usage; only Uniform needs Uniform usage.
        const Flags need = bl->type == BufferBindingType::Uniform ? BufferUsage::Uniform : BufferUsage::Storage;
        // With the default limits either alignment is 256, so offset 512 passes and offset 100
        // fails.
        const uint64_t align = bl->type == BufferBindingType::Uniform ? s_->limits.min_uniform_buffer_offset_alignment
                                                                      : s_->limits.min_storage_buffer_offset_alignment;
        // The checks run in order and the first failure is the message; a zero-sized range counts
        // as outside the buffer.
        if (!(buf->usage & need)) problem = strf("binding {}: the buffer lacks the needed usage", e.binding);
        else if (bb->offset % align)
          problem = strf("binding {}: offset {} is not aligned to {}", e.binding, bb->offset, align);
        else if (bb->offset + size > buf->size || size == 0)
          problem = strf("binding {}: the range lies outside the buffer", e.binding);
        else if (bl->min_binding_size && size < bl->min_binding_size)
          problem = strf("binding {}: smaller than min_binding_size", e.binding);
        else if (bl->type == BufferBindingType::Uniform && size > s_->limits.max_uniform_buffer_binding_size)
          problem = strf("binding {}: larger than max_uniform_buffer_binding_size", e.binding);
        be.buffer = buf;
        be.offset = bb->offset;
        be.size = size;
      }
    } else if (const auto* smp = std::get_if<Sampler>(&e.resource)) {
      const auto* sl = std::get_if<SamplerBindingLayout>(&le->type);
      const auto& st = Access::state(*smp);
      if (!sl) problem = strf("binding {} expects no sampler", e.binding);
      else if (!st || !st->valid) problem = strf("binding {}: the sampler is invalid", e.binding);
      else if (sl->type == SamplerBindingType::NonFiltering && (st->native.linear_mag || st->native.linear_min))
        problem = strf("binding {}: a filtering sampler in a non-filtering slot", e.binding);
      be.sampler = st;
    } else if (const auto* tv = std::get_if<TextureView>(&e.resource)) {
      const auto* tl = std::get_if<TextureBindingLayout>(&le->type);
      const auto& vs = Access::state(*tv);
      if (!tl) problem = strf("binding {} expects no texture", e.binding);
      else if (!vs || !vs->valid) problem = strf("binding {}: the texture view is invalid", e.binding);
      else if (!(vs->texture->desc.usage & TextureUsage::TextureBinding))
        problem = strf("binding {}: the texture lacks TextureBinding usage", e.binding);
      else if (tl->sample_type != TextureSampleType::Float && tl->sample_type != TextureSampleType::UnfilterableFloat)
        problem = strf("binding {}: the texture's sample type does not match", e.binding);
      be.view = vs;
    }
    g->entries.push_back(std::move(be));
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_bind_group {}: {}", quoted(desc.label), problem));
    return Access::make<BindGroup>(g);
  }
  g->valid = true;
  return Access::make<BindGroup>(g);
}

// Each layout handle's state is stored, null for an empty handle, so an empty entry is reported as
// an invalid layout.
PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& desc) {
  auto p = std::make_shared<PipelineLayoutState>();
  p->label = desc.label;
  for (const auto& l : desc.bind_group_layouts) p->groups.push_back(Access::state(l));
  if (s_->is_lost()) return Access::make<PipelineLayout>(p);
  std::string problem;
  // Too many groups, more than 4 with the default limits, sets the problem first, and the
  // per-layout loop then does not run.
  if (p->groups.size() > s_->limits.max_bind_groups) problem = "more bind groups than max_bind_groups";
  for (std::size_t i = 0; i < p->groups.size() && problem.empty(); ++i)
    if (!p->groups[i] || !p->groups[i]->valid) problem = strf("bind group layout {} is invalid", i);
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_pipeline_layout {}: {}", quoted(desc.label), problem));
    return Access::make<PipelineLayout>(p);
  }
  p->valid = true;
  return Access::make<PipelineLayout>(p);
}

}  // namespace orvl::wgpu
