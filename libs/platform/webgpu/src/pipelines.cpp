// Shader modules and render pipelines: creation, validation against the layouts and the native entry
// points, and accessors.

#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// A handle is valid only when it has state and that state passed creation; a null handle reads as
// invalid and returns the shared no_label() string.
bool ShaderModule::valid() const { return s_ && s_->valid; }
const std::string& ShaderModule::label() const { return s_ ? s_->label : no_label(); }
bool RenderPipeline::valid() const { return s_ && s_->valid; }
const std::string& RenderPipeline::label() const { return s_ ? s_->label : no_label(); }

namespace {
// The WGSL text declares the entry point: "fn <name>(" with any spacing before the parenthesis.
bool declares_function(std::string_view code, std::string_view name) {
  // Each occurrence of name is tried in turn. For "fn  vs_main (" and "vs_main", b backs over the
  // two spaces to just after "fn", and a skips one space to reach '(', so it matches.
  std::size_t pos = 0;
  while ((pos = code.find(name, pos)) != std::string_view::npos) {
    const std::size_t end = pos + name.size();
    // b walks left over spaces, tabs and newlines, and b < pos then demands at least one of them,
    // so "fnvs_main(" and "xvs_main(" both fail.
    std::size_t b = pos;
    while (b > 0 && (code[b - 1] == ' ' || code[b - 1] == '\t' || code[b - 1] == '\n')) --b;
    std::size_t a = end;
    while (a < code.size() && (code[a] == ' ' || code[a] == '\t' || code[a] == '\n')) ++a;
    if (b >= 2 && code.substr(b - 2, 2) == "fn" && b < pos && a < code.size() && code[a] == '(') return true;
    // The search resumes past this occurrence, so a later "fn name(" still counts after an
    // unrelated use of the name.
    pos = end;
  }
  return false;
}
}  // namespace

ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& desc) {
  auto m = std::make_shared<ShaderModuleState>();
  m->label = desc.label;
  m->native = desc.native;
  // A lost device hands back a module that stays invalid, and nothing is reported.
  if (s_->is_lost()) return Access::make<ShaderModule>(m);
  std::string problem;
  if (desc.code.empty()) {
    problem = "the WGSL text is empty";
  } else if (!desc.native) {
    problem = "the CPU device needs the module's native entry points";
  } else {
    // Every native vertex and fragment entry must be declared in the text; only the first missing
    // name is reported, since later checks are skipped once problem is set.
    for (const auto& v : desc.native->vertex)
      if (problem.empty() && !declares_function(desc.code, v.name))
        problem = strf("the WGSL text declares no function {}", v.name);
    for (const auto& f : desc.native->fragment)
      if (problem.empty() && !declares_function(desc.code, f.name))
        problem = strf("the WGSL text declares no function {}", f.name);
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_shader_module {}: {}", quoted(desc.label), problem));
    // A failure still returns a handle, left invalid, so every path returns an object and the
    // error reaches the caller through the device's report.
    return Access::make<ShaderModule>(m);
  }
  m->valid = true;
  return Access::make<ShaderModule>(m);
}

namespace {
// The binding an entry point reads must exist in the layout with a matching kind and be visible to it.
std::optional<std::string> check_binding(const PipelineLayoutState& layout, const NativeBinding& b, Flags stage) {
  // group is an index into the layout's bind group layouts, so it must be below their count.
  if (b.group >= layout.groups.size()) return strf("group {} is not in the pipeline layout", b.group);
  const BindGroupLayoutEntry* e = layout.groups[b.group]->find(b.binding);
  if (!e) return strf("binding {} of group {} is not in the layout", b.binding, b.group);
  // visibility is a stage bit mask, and the entry must include the bit of the stage that reads it.
  if (!(e->visibility & stage)) return strf("binding {} of group {} is not visible to the stage", b.binding, b.group);
  bool ok = false;
  // Each native kind accepts one layout alternative with one subtype; any other alternative leaves
  // get_if null and ok false.
  switch (b.kind) {
    case NativeBindingKind::UniformBuffer: {
      const auto* bl = std::get_if<BufferBindingLayout>(&e->type);
      ok = bl && bl->type == BufferBindingType::Uniform;
      break;
    }
    case NativeBindingKind::FloatTexture: {
      const auto* tl = std::get_if<TextureBindingLayout>(&e->type);
      ok = tl && tl->sample_type == TextureSampleType::Float;
      break;
    }
    case NativeBindingKind::FilteringSampler: {
      const auto* sl = std::get_if<SamplerBindingLayout>(&e->type);
      ok = sl && sl->type == SamplerBindingType::Filtering;
      break;
    }
  }
  if (!ok) return strf("binding {} of group {} has the wrong type for the shader", b.binding, b.group);
  // An empty optional means the binding fits; otherwise callers return the message.
  return std::nullopt;
}
}  // namespace

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& desc) {
  auto p = std::make_shared<RenderPipelineState>();
  p->label = desc.label;
  if (s_->is_lost()) return Access::make<RenderPipeline>(p);
  // Every failure reports a Validation error and returns the pipeline with valid still false;
  // fields already filled stay set.
  auto fail = [&](std::string problem) {
    s_->report(ErrorType::Validation, strf("create_render_pipeline {}: {}", quoted(desc.label), problem));
    return Access::make<RenderPipeline>(p);
  };
  p->layout = Access::state(desc.layout);
  // A null state means the descriptor gave no layout, and here that fails rather than deriving
  // one.
  if (!p->layout) return fail("the CPU device needs an explicit pipeline layout");
  if (!p->layout->valid) return fail("the pipeline layout is invalid");
  const auto& vm = Access::state(desc.vertex.module);
  if (!vm || !vm->valid) return fail("the vertex module is invalid");
  // There is no break, so if two entries share the name the last one is kept; the pointer refers
  // into the module's native entry table.
  for (const auto& v : vm->native->vertex)
    if (v.name == desc.vertex.entry_point) p->vertex = &v;
  if (!p->vertex) return fail(strf("the module has no vertex entry point \"{}\"", desc.vertex.entry_point));
  if (!desc.fragment) return fail("the CPU device needs a fragment stage");
  const auto& fm = Access::state(desc.fragment->module);
  if (!fm || !fm->valid) return fail("the fragment module is invalid");
  for (const auto& f : fm->native->fragment)
    if (f.name == desc.fragment->entry_point) p->fragment = &f;
  if (!p->fragment) return fail(strf("the module has no fragment entry point \"{}\"", desc.fragment->entry_point));
  // The device's CPU path picks the fragment loop now; hide_covered later lets a prim's opaque
  // part hide earlier prims.
  p->cpu_path = s_->cpu_path;
  p->shade = p->fragment->loop(p->cpu_path);
  p->hide_covered = s_->hide_covered;
  if (desc.fragment->targets.size() != 1) return fail("the CPU device draws into exactly one colour target");
  const ColorTargetState& target = desc.fragment->targets[0];
  if (target.format == TextureFormat::Undefined) return fail("the colour target format is undefined");
  // Bits outside ColorWrite::All are rejected; a zero mask is allowed and writes no channel.
  if (target.write_mask & ~ColorWrite::All) return fail("unknown colour write mask bits");
  if (desc.depth_stencil) return fail("depth and stencil are not supported");
  if (desc.multisample.count != 1) return fail("multisampling is not supported");
  if (desc.multisample.alpha_to_coverage_enabled) return fail("alpha to coverage needs multisampling");
  if (desc.primitive.topology != PrimitiveTopology::TriangleList &&
      desc.primitive.topology != PrimitiveTopology::TriangleStrip)
    return fail("only triangle topologies are supported");
  if (desc.primitive.strip_index_format && desc.primitive.topology != PrimitiveTopology::TriangleStrip)
    return fail("a strip index format is only allowed with a strip topology");
  if (desc.primitive.polygon_mode != PolygonMode::Fill) return fail("only filled polygons are supported");
  if (desc.vertex.buffers.size() > s_->limits.max_vertex_buffers)
    return fail("more vertex buffers than max_vertex_buffers");
  // Half as many buffers as attribute slots is the CPU device's own bound, checked alongside the
  // device limit.
  if (desc.vertex.buffers.size() > p->attributes.size() / 2)
    return fail("more vertex buffers than the CPU device binds");
  uint32_t attribute_count = 0;
  for (uint32_t slot = 0; slot < desc.vertex.buffers.size(); ++slot) {
    const VertexBufferLayout& b = desc.vertex.buffers[slot];
    if (b.array_stride > s_->limits.max_vertex_buffer_array_stride)
      return fail(strf("buffer {}: stride above the limit", slot));
    if (b.array_stride % 4) return fail(strf("buffer {}: stride {} is not a multiple of 4", slot, b.array_stride));
    for (const VertexAttribute& a : b.attributes) {
      ++attribute_count;
      if (a.shader_location >= s_->limits.max_vertex_attributes)
        return fail(strf("location {} is above the limit", a.shader_location));
      if (p->attributes[a.shader_location].present) return fail(strf("location {} is used twice", a.shader_location));
      // Every component is taken as 4 bytes, so a three-component format needs 12.
      const uint64_t bytes = 4u * components(a.format);
      if (a.offset % 4) return fail(strf("location {}: offset not a multiple of 4", a.shader_location));
      // With a stride, offset 8 and 3 components need 20 bytes, so a stride of 16 fails; a zero
      // stride is checked against the stride limit instead.
      if (b.array_stride ? a.offset + bytes > b.array_stride
                         : a.offset + bytes > s_->limits.max_vertex_buffer_array_stride)
        return fail(strf("location {}: the attribute does not fit in the stride", a.shader_location));
      // present marks the location as taken, so a second attribute on it from any buffer fails the
      // check above.
      p->attributes[a.shader_location] = {true, slot, a.offset, components(a.format)};
    }
  }
  if (attribute_count > s_->limits.max_vertex_attributes) return fail("more attributes than max_vertex_attributes");
  // Each location the vertex shader reads must be filled by some attribute; the bound check comes
  // first, so the array is never read out of range.
  for (uint32_t loc : p->vertex->locations) {
    if (loc >= kMaxVertexLocations || !p->attributes[loc].present)
      return fail(strf("the vertex shader reads location {}, which no buffer provides", loc));
  }
  // The fragment stage may read fewer varyings than the vertex stage writes, but never more.
  if (p->fragment->varying_count > p->vertex->varyings.size())
    return fail(strf("the fragment stage reads {} inputs, the vertex stage writes {}", p->fragment->varying_count,
                     p->vertex->varyings.size()));
  for (const NativeBinding& b : p->vertex->bindings)
    if (auto problem = check_binding(*p->layout, b, ShaderStage::Vertex)) return fail(*problem);
  for (const NativeBinding& b : p->fragment->bindings)
    if (auto problem = check_binding(*p->layout, b, ShaderStage::Fragment)) return fail(*problem);
  // The descriptor's state is copied only after every check has passed, and then the pipeline is
  // marked valid.
  p->buffers = desc.vertex.buffers;
  p->primitive = desc.primitive;
  p->target_format = target.format;
  p->blend = target.blend;
  p->write_mask = target.write_mask;
  p->valid = true;
  return Access::make<RenderPipeline>(p);
}

}  // namespace orvl::wgpu
