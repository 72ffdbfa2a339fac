// Buffers, textures, their views and samplers: creation and validation following WebGPU's rules (a failed
// check reports a validation error and yields an invalid object), and their accessors.

#include <algorithm>
#include <bit>
#include <cstring>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// A default handle with no state counts as invalid, as does one whose creation failed a check or
// that has been destroyed.
bool Buffer::valid() const { return s_ && s_->valid && !s_->destroyed; }
const std::string& Buffer::label() const { return s_ ? s_->label : no_label(); }
uint64_t Buffer::size() const { return s_ ? s_->size : 0; }
Flags Buffer::usage() const { return s_ ? s_->usage : 0; }
// The span is over the buffer's own storage, so writes through it change the contents directly; it
// is empty unless the buffer is mapped.
std::span<uint8_t> Buffer::mapped_range() {
  if (!s_ || !s_->mapped) return {};
  return s_->data;
}
// Unmapping only clears the flag. The bytes stay as written, and later mapped_range calls return
// an empty span.
void Buffer::unmap() {
  if (s_) s_->mapped = false;
}
// Destroying drops the mapping and makes valid() false but keeps the bytes, and contents() still
// returns them.
void Buffer::destroy() {
  if (s_) {
    s_->destroyed = true;
    s_->mapped = false;
  }
}
// Returns the bytes whether or not the buffer is valid, mapped or destroyed. A buffer that failed
// creation never had storage assigned, so its span is empty.
std::span<const uint8_t> Buffer::contents() const {
  if (!s_) return {};
  return s_->data;
}

bool Texture::valid() const { return s_ && s_->valid && !s_->destroyed; }
const std::string& Texture::label() const { return s_ ? s_->label : no_label(); }
uint32_t Texture::width() const { return s_ ? s_->desc.size.width : 0; }
uint32_t Texture::height() const { return s_ ? s_->desc.size.height : 0; }
uint32_t Texture::depth_or_array_layers() const { return s_ ? s_->desc.size.depth_or_array_layers : 0; }
uint32_t Texture::mip_level_count() const { return s_ ? s_->desc.mip_level_count : 0; }
TextureFormat Texture::format() const { return s_ ? s_->desc.format : TextureFormat::Undefined; }
Flags Texture::usage() const { return s_ ? s_->desc.usage : 0; }
void Texture::destroy() {
  if (s_) s_->destroyed = true;
}
// Returns a copy of the texel bytes. It checks validity but not destruction, so a destroyed
// texture still reads back.
std::vector<uint8_t> Texture::read_back() const {
  if (!s_ || !s_->valid) return {};
  return s_->data;
}

// A view object is always returned, and an invalid one still holds its texture's state. Only the
// first failing check is reported.
TextureView Texture::create_view(const TextureViewDescriptor& desc) const {
  auto v = std::make_shared<TextureViewState>();
  v->texture = s_;
  // An empty label on the descriptor falls back to the texture's label.
  v->label = desc.label.empty() && s_ ? s_->label : desc.label;
  // With no texture state there is no device to report to, so the view stays invalid without an
  // error.
  if (!s_) return Access::make<TextureView>(v);
  v->format = desc.format.value_or(s_->desc.format);
  std::string problem;
  if (!s_->valid) {
    problem = "the texture is invalid";
  } else if (desc.format && *desc.format != s_->desc.format &&
             std::find(s_->desc.view_formats.begin(), s_->desc.view_formats.end(), *desc.format) ==
                 s_->desc.view_formats.end()) {
    problem = "the view format is not among the texture's view formats";
  } else if (desc.dimension && *desc.dimension != TextureViewDimension::D2) {
    problem = "only 2D views are supported";
  } else if (desc.base_mip_level >= s_->desc.mip_level_count ||
             desc.base_mip_level + desc.mip_level_count.value_or(s_->desc.mip_level_count - desc.base_mip_level) >
                 s_->desc.mip_level_count) {
    problem = "the mip range lies outside the texture";
  } else if (desc.base_array_layer + desc.array_layer_count.value_or(1) > s_->desc.size.depth_or_array_layers) {
    problem = "the layer range lies outside the texture";
  } else if (desc.aspect != TextureAspect::All) {
    problem = "colour textures have only the All aspect";
  }
  if (!problem.empty()) {
    s_->device->report(ErrorType::Validation, strf("create_view of texture {}: {}", quoted(s_->label), problem));
  } else {
    v->valid = true;
  }
  return Access::make<TextureView>(v);
}

// A view becomes invalid when its texture is destroyed, even though the view itself passed
// validation.
bool TextureView::valid() const { return s_ && s_->valid && s_->texture && !s_->texture->destroyed; }
const std::string& TextureView::label() const { return s_ ? s_->label : no_label(); }
Texture TextureView::texture() const { return s_ ? Access::make<Texture>(s_->texture) : Texture{}; }

bool Sampler::valid() const { return s_ && s_->valid; }
const std::string& Sampler::label() const { return s_ ? s_->label : no_label(); }

// Fields are filled before any check, so even an invalid buffer reports the requested size and
// usage. On a lost device it is returned invalid with no error reported.
Buffer Device::create_buffer(const BufferDescriptor& desc) {
  auto b = std::make_shared<BufferState>();
  b->device = s_;
  b->label = desc.label;
  b->size = desc.size;
  b->usage = desc.usage;
  if (s_->is_lost()) return Access::make<Buffer>(b);
  std::string problem;
  // Any usage bit above the low ten counts as unknown.
  const Flags known = 1023;
  if (desc.usage == 0 || (desc.usage & ~known)) {
    problem = "the usage is empty or unknown";
  } else if ((desc.usage & BufferUsage::MapRead) && (desc.usage & ~(BufferUsage::MapRead | BufferUsage::CopyDst))) {
    problem = "MapRead combines only with CopyDst";
  } else if ((desc.usage & BufferUsage::MapWrite) && (desc.usage & ~(BufferUsage::MapWrite | BufferUsage::CopySrc))) {
    problem = "MapWrite combines only with CopySrc";
  } else if (desc.mapped_at_creation && desc.size % 4 != 0) {
    problem = "a buffer mapped at creation needs a size that is a multiple of 4";
  } else if (desc.size > s_->limits.max_buffer_size) {
    problem = strf("size {} exceeds max_buffer_size {}", desc.size, s_->limits.max_buffer_size);
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_buffer {}: {}", quoted(desc.label), problem));
    return Access::make<Buffer>(b);
  }
  // Storage is zero-filled and allocated only after every check passes.
  b->data.assign(desc.size, 0);
  b->mapped = desc.mapped_at_creation;
  b->valid = true;
  return Access::make<Buffer>(b);
}

Texture Device::create_texture(const TextureDescriptor& desc) {
  auto t = std::make_shared<TextureState>();
  t->device = s_;
  t->label = desc.label;
  t->desc = desc;
  if (s_->is_lost()) return Access::make<Texture>(t);
  const auto& sz = desc.size;
  const uint32_t max2d = s_->limits.max_texture_dimension_2d;
  std::string problem;
  const Flags known = 31;
  if (desc.format == TextureFormat::Undefined) {
    problem = "the format is undefined";
  } else if (desc.usage == 0 || (desc.usage & ~known)) {
    problem = "the usage is empty or unknown";
  } else if (desc.dimension != TextureDimension::D2) {
    problem = "only 2D textures are supported";
  } else if (sz.width == 0 || sz.height == 0 || sz.depth_or_array_layers == 0) {
    problem = strf("size {}x{}x{} has a zero side", sz.width, sz.height, sz.depth_or_array_layers);
  } else if (sz.width > max2d || sz.height > max2d) {
    problem = strf("size {}x{} exceeds max_texture_dimension_2d {}", sz.width, sz.height, max2d);
  } else if (sz.depth_or_array_layers > s_->limits.max_texture_array_layers) {
    problem = "too many array layers";
  } else if (desc.sample_count != 1) {
    problem = "only one sample per pixel is supported";
  } else if (desc.mip_level_count == 0 ||
             desc.mip_level_count > 1 + static_cast<uint32_t>(std::bit_width(std::max(sz.width, sz.height)) - 1)) {
    problem = strf("mip_level_count {} is not possible for this size", desc.mip_level_count);
  } else if ((desc.usage & TextureUsage::StorageBinding)) {
    problem = "storage textures are not supported";
  } else {
    // The loop does not stop at a mismatch, so the error names the last incompatible view format.
    for (TextureFormat vf : desc.view_formats) {
      if (remove_srgb_suffix(vf) != remove_srgb_suffix(desc.format)) {
        problem = strf("view format {} is not compatible", format_name(vf));
      }
    }
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_texture {}: {}", quoted(desc.label), problem));
    return Access::make<Texture>(t);
  }
  // Rows are tightly packed. At 4 bytes per texel, a width of 100 gives 400-byte rows, and the
  // storage is row_bytes times height.
  t->row_bytes = sz.width * bytes_per_texel(desc.format);
  t->data.assign(static_cast<std::size_t>(t->row_bytes) * sz.height, 0);
  t->valid = true;
  return Access::make<Texture>(t);
}

Sampler Device::create_sampler(const SamplerDescriptor& desc) {
  auto s = std::make_shared<SamplerState>();
  s->label = desc.label;
  s->desc = desc;
  // Any mode other than Repeat and MirrorRepeat maps to ClampToEdge.
  auto addr = [](AddressMode m) {
    return m == AddressMode::Repeat         ? NativeAddress::Repeat
           : m == AddressMode::MirrorRepeat ? NativeAddress::MirrorRepeat
                                            : NativeAddress::ClampToEdge;
  };
  // The native settings are filled before the checks, so even an invalid sampler carries them.
  s->native = {addr(desc.address_mode_u), addr(desc.address_mode_v), desc.mag_filter == FilterMode::Linear,
               desc.min_filter == FilterMode::Linear};
  if (s_->is_lost()) return Access::make<Sampler>(s);
  std::string problem;
  // The comparisons are negated so that a NaN clamp also fails.
  if (!(desc.lod_min_clamp >= 0) || !(desc.lod_max_clamp >= desc.lod_min_clamp)) {
    problem = "the LOD clamp range is invalid";
  } else if (desc.max_anisotropy < 1) {
    problem = "max_anisotropy must be at least 1";
  } else if (desc.max_anisotropy > 1 &&
             (desc.mag_filter != FilterMode::Linear || desc.min_filter != FilterMode::Linear ||
              desc.mipmap_filter != MipmapFilterMode::Linear)) {
    problem = "anisotropic filtering needs linear filters";
  } else if (desc.compare) {
    problem = "comparison samplers are not supported";
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_sampler {}: {}", quoted(desc.label), problem));
    return Access::make<Sampler>(s);
  }
  s->valid = true;
  return Access::make<Sampler>(s);
}

}  // namespace orvl::wgpu
