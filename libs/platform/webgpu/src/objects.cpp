// Object creation and validation for the CPU device, following WebGPU's rules: a failed check reports a
// validation error and yields an invalid object.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// ---- formats ------------------------------------------------------------------------------------------

TextureFormat remove_srgb_suffix(TextureFormat f) {
  // Maps each sRGB format to its linear twin and leaves every other format as it is. View-format
  // compatibility and is_srgb both build on this.
  switch (f) {
    case TextureFormat::RGBA8UnormSrgb: return TextureFormat::RGBA8Unorm;
    case TextureFormat::BGRA8UnormSrgb: return TextureFormat::BGRA8Unorm;
    default: return f;
  }
}

// True exactly when stripping the suffix changes the format.
bool is_srgb(TextureFormat f) { return remove_srgb_suffix(f) != f; }

// Undefined has no texels. R8Unorm takes one byte, and every other format takes four.
uint32_t bytes_per_texel(TextureFormat f) {
  switch (f) {
    case TextureFormat::Undefined: return 0;
    case TextureFormat::R8Unorm: return 1;
    default: return 4;
  }
}

// A value outside the enum is named "?".
std::string_view format_name(TextureFormat f) {
  switch (f) {
    case TextureFormat::Undefined: return "undefined";
    case TextureFormat::RGBA8Unorm: return "rgba8unorm";
    case TextureFormat::RGBA8UnormSrgb: return "rgba8unorm-srgb";
    case TextureFormat::BGRA8Unorm: return "bgra8unorm";
    case TextureFormat::BGRA8UnormSrgb: return "bgra8unorm-srgb";
    case TextureFormat::R8Unorm: return "r8unorm";
  }
  return "?";
}

// Any reason other than Destroyed is named Unknown.
std::string_view device_lost_reason_name(DeviceLostReason r) {
  return r == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

namespace {

// An empty label appears as (unlabelled) in messages; any other label is wrapped in double quotes.
std::string quoted(const std::string& label) { return label.empty() ? std::string("(unlabelled)") : "\"" + label + "\""; }

// The result counts the calling thread as well as the workers. An explicit request is capped at 64
// threads. Otherwise the usable processors are used, clamped to [1, 8]: with 4 usable processors
// the device gets 4 threads, which is 3 pool workers plus the caller.
uint32_t default_threads(uint32_t asked) {
  if (asked) return std::min<uint32_t>(asked, 64);
  // The processors the process may use, not the machine's: a process narrowed to two of them gains nothing
  // from eight threads, whose spinning and hand-offs then only slow each frame.
  return std::clamp<uint32_t>(detail::usable_cpus(), 1, 8);
}

}  // namespace

// ---- device state -------------------------------------------------------------------------------------

namespace detail {

// Routes one error. The error's type picks a filter, and the innermost scope with that filter
// captures it. If no scope matches, the error goes to the uncaptured callback, or to stderr when
// there is none. The callback is copied under the lock and called after the lock is released: the
// mutex is not recursive, so a callback that calls back into the device would otherwise deadlock.
void DeviceState::report(ErrorType type, std::string message) {
  ErrorCallback cb;
  Error err{type, std::move(message)};
  {
    std::lock_guard lock(mutex);
    if (lost) return;  // a lost device reports nothing more
    // OutOfMemory and Internal errors have filters of their own, and every other type is filtered
    // as Validation.
    const ErrorFilter want = type == ErrorType::OutOfMemory ? ErrorFilter::OutOfMemory
                             : type == ErrorType::Internal  ? ErrorFilter::Internal
                                                            : ErrorFilter::Validation;
    // Scopes are searched from the most recently pushed one, so nested scopes capture before outer
    // ones.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      if (it->filter == want) {
        // A scope keeps only its first error. Later errors of the same filter are still consumed
        // by that scope and go no further.
        if (!it->error) it->error = std::move(err);
        return;
      }
    }
    cb = error_callback;
  }
  if (cb) {
    cb(err);
  } else {
    std::fprintf(stderr, "wgpu: uncaptured error: %s\n", err.message.c_str());
  }
}

// Loses the device at most once. The callback is moved out and cleared under the lock, so it runs
// only on the first loss, and it runs outside the lock for the same reason as in report.
void DeviceState::lose(DeviceLostReason reason, std::string_view message) {
  DeviceLostCallback cb;
  {
    std::lock_guard lock(mutex);
    if (lost) return;
    lost = true;
    cb = std::move(lost_callback);
    lost_callback = nullptr;
  }
  if (cb) cb(reason, message);
}

bool DeviceState::is_lost() {
  std::lock_guard lock(mutex);
  return lost;
}

// Entries are dropped while logging is off; they are not queued for later.
void DeviceState::append_log(LogEntry entry) {
  std::lock_guard lock(mutex);
  if (logging) log.push_back(std::move(entry));
}

// Linear search that returns the first entry with that binding, or null when there is none.
const BindGroupLayoutEntry* BindGroupLayoutState::find(uint32_t binding) const {
  for (const auto& e : entries)
    if (e.binding == binding) return &e;
  return nullptr;
}

}  // namespace detail

// ---- small accessors ----------------------------------------------------------------------------------

namespace {
// The label returned by null handles. It has static storage so that the returned reference stays
// valid.
const std::string kEmpty;
}

// A buffer counts as valid only while it was created valid and has not been destroyed.
bool Buffer::valid() const { return s_ && s_->valid && !s_->destroyed; }
const std::string& Buffer::label() const { return s_ ? s_->label : kEmpty; }
uint64_t Buffer::size() const { return s_ ? s_->size : 0; }
Flags Buffer::usage() const { return s_ ? s_->usage : 0; }
// Empty unless the buffer is mapped. The span covers the whole of the buffer's own storage, so
// writes through it land directly in the contents.
std::span<uint8_t> Buffer::mapped_range() {
  if (!s_ || !s_->mapped) return {};
  return s_->data;
}
// Only the flag changes: mapped writes already went straight into data, so there is nothing to
// copy back.
void Buffer::unmap() {
  if (s_) s_->mapped = false;
}
// Destroying keeps the bytes, so contents() still returns them; the flag is what validity and
// submit check.
void Buffer::destroy() {
  if (s_) {
    s_->destroyed = true;
    s_->mapped = false;
  }
}
// Returns the bytes whether the buffer is valid, destroyed or mapped.
std::span<const uint8_t> Buffer::contents() const {
  if (!s_) return {};
  return s_->data;
}

bool Texture::valid() const { return s_ && s_->valid && !s_->destroyed; }
const std::string& Texture::label() const { return s_ ? s_->label : kEmpty; }
uint32_t Texture::width() const { return s_ ? s_->desc.size.width : 0; }
uint32_t Texture::height() const { return s_ ? s_->desc.size.height : 0; }
uint32_t Texture::depth_or_array_layers() const { return s_ ? s_->desc.size.depth_or_array_layers : 0; }
uint32_t Texture::mip_level_count() const { return s_ ? s_->desc.mip_level_count : 0; }
TextureFormat Texture::format() const { return s_ ? s_->desc.format : TextureFormat::Undefined; }
Flags Texture::usage() const { return s_ ? s_->desc.usage : 0; }
// As with buffers, the texels are kept and only the flag changes.
void Texture::destroy() {
  if (s_) s_->destroyed = true;
}
// Returns a copy of level 0, layer 0 as tightly packed rows. An invalid texture yields an empty
// vector.
std::vector<uint8_t> Texture::read_back() const {
  if (!s_ || !s_->valid) return {};
  return s_->data;
}

// A view state is always made and returned; failure only leaves valid false. A view without a
// label takes its texture's label. A null texture gives an invalid view without any report,
// because there is no device to report to.
TextureView Texture::create_view(const TextureViewDescriptor& desc) const {
  auto v = std::make_shared<TextureViewState>();
  v->texture = s_;
  v->label = desc.label.empty() && s_ ? s_->label : desc.label;
  if (!s_) return Access::make<TextureView>(v);
  // When the descriptor names no format, the view takes the texture's format.
  v->format = desc.format.value_or(s_->desc.format);
  std::string problem;
  if (!s_->valid) {
    problem = "the texture is invalid";
  } else if (desc.format && *desc.format != s_->desc.format &&
             std::find(s_->desc.view_formats.begin(), s_->desc.view_formats.end(), *desc.format) ==
                 s_->desc.view_formats.end()) {
    // A different view format is allowed only if it is listed in the texture's view formats.
    problem = "the view format is not among the texture's view formats";
  } else if (desc.dimension && *desc.dimension != TextureViewDimension::D2) {
    problem = "only 2D views are supported";
  } else if (desc.base_mip_level >= s_->desc.mip_level_count ||
             desc.base_mip_level + desc.mip_level_count.value_or(s_->desc.mip_level_count - desc.base_mip_level) >
                 s_->desc.mip_level_count) {
    // An unset mip count means every level from the base upward. For a texture with 3 levels, base
    // 1 gives 1 + 2 = 3, which fits; base 3 fails the first test.
    problem = "the mip range lies outside the texture";
  } else if (desc.base_array_layer + desc.array_layer_count.value_or(1) > s_->desc.size.depth_or_array_layers) {
    problem = "the layer range lies outside the texture";
  } else if (desc.aspect != TextureAspect::All) {
    problem = "colour textures have only the All aspect";
  }
  if (!problem.empty()) {
    // Reported on the texture's device, since views hold no device of their own.
    s_->device->report(ErrorType::Validation, strf("create_view of texture {}: {}", quoted(s_->label), problem));
  } else {
    v->valid = true;
  }
  return Access::make<TextureView>(v);
}

// Checked on every call, so destroying the texture invalidates views made before it.
bool TextureView::valid() const { return s_ && s_->valid && s_->texture && !s_->texture->destroyed; }
const std::string& TextureView::label() const { return s_ ? s_->label : kEmpty; }
Texture TextureView::texture() const { return s_ ? Access::make<Texture>(s_->texture) : Texture{}; }

bool Sampler::valid() const { return s_ && s_->valid; }
const std::string& Sampler::label() const { return s_ ? s_->label : kEmpty; }
bool BindGroupLayout::valid() const { return s_ && s_->valid; }
const std::string& BindGroupLayout::label() const { return s_ ? s_->label : kEmpty; }
bool BindGroup::valid() const { return s_ && s_->valid; }
const std::string& BindGroup::label() const { return s_ ? s_->label : kEmpty; }
bool PipelineLayout::valid() const { return s_ && s_->valid; }
const std::string& PipelineLayout::label() const { return s_ ? s_->label : kEmpty; }
bool ShaderModule::valid() const { return s_ && s_->valid; }
const std::string& ShaderModule::label() const { return s_ ? s_->label : kEmpty; }
bool RenderPipeline::valid() const { return s_ && s_->valid; }
const std::string& RenderPipeline::label() const { return s_ ? s_->label : kEmpty; }
bool CommandBuffer::valid() const { return s_ && s_->valid; }
const std::string& CommandBuffer::label() const { return s_ ? s_->label : kEmpty; }

// ---- instance and adapter -----------------------------------------------------------------------------

Instance create_instance(const InstanceDescriptor& desc) {
  auto s = std::make_shared<InstanceState>();
  s->desc = desc;
  return Access::make<Instance>(s);
}

// The future is already satisfied when it is returned. Only the Cpu bit of the instance's backends
// matters, and the options are ignored.
std::future<std::expected<Adapter, std::string>> Instance::request_adapter(const RequestAdapterOptions& options) {
  std::promise<std::expected<Adapter, std::string>> p;
  if (!s_ || (static_cast<uint8_t>(s_->desc.backends) & static_cast<uint8_t>(Backends::Cpu)) == 0) {
    p.set_value(std::unexpected(std::string("no adapter is available")));
  } else {
    // The CPU device is itself the fallback adapter, so forcing the fallback still finds it.
    (void)options;
    auto a = std::make_shared<AdapterState>();
    a->instance = s_;
    p.set_value(Access::make<Adapter>(a));
  }
  return p.get_future();
}

// The same fixed description for every adapter.
AdapterInfo Adapter::info() const {
  return AdapterInfo{"orvl", "cpu", "CPU device", "tiled software rasteriser running native shader twins", true};
}

// request_adapter leaves these at Limits' defaults.
const Limits& Adapter::limits() const { return s_->limits; }
std::vector<std::string> Adapter::features() const { return {}; }

namespace {
// Each limit the request names must be within the adapter's: maximums no higher, alignments no lower.
std::optional<std::string> limits_problem(const Limits& want, const Limits& have) {
// Each macro stringises the field name into its message, for example "max_bind_groups 8 exceeds
// the adapter's 4" (figures only illustrative). The first failing field, in the order listed, is
// the one returned.
#define ORVL_MAX(f) \
  if (want.f > have.f) return strf(#f " {} exceeds the adapter's {}", want.f, have.f);
#define ORVL_MIN(f) \
  if (want.f < have.f) return strf(#f " {} is below the adapter's {}", want.f, have.f);
  ORVL_MAX(max_texture_dimension_1d)
  ORVL_MAX(max_texture_dimension_2d)
  ORVL_MAX(max_texture_dimension_3d)
  ORVL_MAX(max_texture_array_layers)
  ORVL_MAX(max_bind_groups)
  ORVL_MAX(max_bindings_per_bind_group)
  ORVL_MAX(max_dynamic_uniform_buffers_per_pipeline_layout)
  ORVL_MAX(max_dynamic_storage_buffers_per_pipeline_layout)
  ORVL_MAX(max_sampled_textures_per_shader_stage)
  ORVL_MAX(max_samplers_per_shader_stage)
  ORVL_MAX(max_storage_buffers_per_shader_stage)
  ORVL_MAX(max_storage_textures_per_shader_stage)
  ORVL_MAX(max_uniform_buffers_per_shader_stage)
  ORVL_MAX(max_uniform_buffer_binding_size)
  ORVL_MAX(max_storage_buffer_binding_size)
  ORVL_MIN(min_uniform_buffer_offset_alignment)
  ORVL_MIN(min_storage_buffer_offset_alignment)
  ORVL_MAX(max_vertex_buffers)
  ORVL_MAX(max_buffer_size)
  ORVL_MAX(max_vertex_attributes)
  ORVL_MAX(max_vertex_buffer_array_stride)
  ORVL_MAX(max_inter_stage_shader_variables)
  ORVL_MAX(max_color_attachments)
  ORVL_MAX(max_color_attachment_bytes_per_sample)
#undef ORVL_MAX
#undef ORVL_MIN
  return std::nullopt;
}
}  // namespace

// The future is already satisfied on return. Any required feature rejects the request, and the
// first limit problem rejects it too.
std::future<std::expected<Device, std::string>> Adapter::request_device(DeviceDescriptor desc) {
  std::promise<std::expected<Device, std::string>> p;
  if (!s_) {
    p.set_value(std::unexpected(std::string("no adapter")));
    return p.get_future();
  }
  if (!desc.required_features.empty()) {
    p.set_value(std::unexpected(strf("feature \"{}\" is not supported", desc.required_features.front())));
    return p.get_future();
  }
  // The device keeps exactly the limits it asked for, not the adapter's, and validates every later
  // object against them. Without required_limits it gets Limits' defaults.
  const Limits limits = desc.required_limits.value_or(Limits{});
  if (auto problem = limits_problem(limits, s_->limits)) {
    p.set_value(std::unexpected(*problem));
    return p.get_future();
  }
  auto d = std::make_shared<DeviceState>();
  d->label = desc.label;
  d->limits = limits;
  d->lost_callback = std::move(desc.device_lost_callback);
  d->error_callback = std::move(desc.uncaptured_error_callback);
  // The instance may name a CPU path; otherwise the process's path is used. Either way the choice
  // is narrowed by usable_cpu_path.
  d->cpu_path = usable_cpu_path(s_->instance->desc.cpu_path.value_or(process_cpu_path()));
  d->hide_covered = s_->instance->desc.cpu_hide_covered;
  // default_threads returns at least 1 and counts the caller, who works inside parallel_for, so
  // the pool gets one worker fewer and the subtraction cannot underflow.
  d->pool = std::make_unique<ThreadPool>(default_threads(s_->instance->desc.cpu_threads) - 1);
  p.set_value(Access::make<Device>(d));
  return p.get_future();
}

// ---- device -------------------------------------------------------------------------------------------

const std::string& Device::label() const { return s_ ? s_->label : kEmpty; }
// The queue shares the device's state, so queue operations see the device's lost flag, scopes and
// log.
Queue Device::queue() const { return Access::make<Queue>(s_); }
const Limits& Device::limits() const { return s_->limits; }
std::vector<std::string> Device::features() const { return {}; }

// Set under the mutex because report and lose read these callbacks under it.
void Device::set_device_lost_callback(DeviceLostCallback callback) {
  std::lock_guard lock(s_->mutex);
  s_->lost_callback = std::move(callback);
}
void Device::set_uncaptured_error_callback(ErrorCallback callback) {
  std::lock_guard lock(s_->mutex);
  s_->error_callback = std::move(callback);
}
void Device::push_error_scope(ErrorFilter filter) {
  std::lock_guard lock(s_->mutex);
  s_->scopes.push_back({filter, std::nullopt});
}
// Returns the innermost scope's captured error, if there was one. Popping with no scope pushed
// reports a validation error instead. That report is made after the lock's block has closed,
// because report takes the same non-recursive mutex.
std::optional<Error> Device::pop_error_scope() {
  {
    std::lock_guard lock(s_->mutex);
    if (!s_->scopes.empty()) {
      auto e = std::move(s_->scopes.back().error);
      s_->scopes.pop_back();
      return e;
    }
  }
  s_->report(ErrorType::Validation, "pop_error_scope without a pushed scope");
  return std::nullopt;
}
// Goes through lose, so a second destroy or a later simulated loss does nothing.
void Device::destroy() { s_->lose(DeviceLostReason::Destroyed, "the device was destroyed"); }
void Device::simulate_loss(std::string_view message) { s_->lose(DeviceLostReason::Unknown, message); }
bool Device::is_lost() const { return s_->is_lost(); }
// Turning logging off stops new entries but keeps those already collected.
void Device::set_command_log(bool enabled) {
  std::lock_guard lock(s_->mutex);
  s_->logging = enabled;
}
// Hands over the collected entries and leaves the log empty.
std::vector<LogEntry> Device::take_command_log() {
  std::lock_guard lock(s_->mutex);
  return std::exchange(s_->log, {});
}

// The state is filled and returned even when a check fails; failure leaves valid false, and such a
// buffer has no bytes. On a lost device nothing is checked or reported, since a lost device
// reports nothing.
Buffer Device::create_buffer(const BufferDescriptor& desc) {
  auto b = std::make_shared<BufferState>();
  b->device = s_;
  b->label = desc.label;
  b->size = desc.size;
  b->usage = desc.usage;
  if (s_->is_lost()) return Access::make<Buffer>(b);
  std::string problem;
  // Any usage bit above the low ten is unknown.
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
  // New buffers read as zeros, so mapped_range covers size bytes from the start.
  b->data.assign(desc.size, 0);
  b->mapped = desc.mapped_at_creation;
  b->valid = true;
  return Access::make<Buffer>(b);
}

// As with buffers, the state is returned invalid when a check fails, and no storage is allocated
// for it.
Texture Device::create_texture(const TextureDescriptor& desc) {
  auto t = std::make_shared<TextureState>();
  t->device = s_;
  t->label = desc.label;
  t->desc = desc;
  if (s_->is_lost()) return Access::make<Texture>(t);
  const auto& sz = desc.size;
  const uint32_t max2d = s_->limits.max_texture_dimension_2d;
  std::string problem;
  // Any usage bit above the low five is unknown.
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
    // Every view format may differ from the texture's format only by the sRGB suffix. The loop
    // does not stop at a mismatch, so the message names the last incompatible format.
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
  // Only level 0, layer 0 gets storage, as tightly packed zeroed rows; a 100-texel-wide RGBA
  // texture has 400-byte rows.
  t->row_bytes = sz.width * bytes_per_texel(desc.format);
  t->data.assign(static_cast<std::size_t>(t->row_bytes) * sz.height, 0);
  t->valid = true;
  return Access::make<Texture>(t);
}

// The native sampler data is filled before any check, so even an invalid sampler carries it.
Sampler Device::create_sampler(const SamplerDescriptor& desc) {
  auto s = std::make_shared<SamplerState>();
  s->label = desc.label;
  s->desc = desc;
  // Any address mode other than Repeat and MirrorRepeat is treated as ClampToEdge.
  auto addr = [](AddressMode m) {
    return m == AddressMode::Repeat         ? NativeAddress::Repeat
           : m == AddressMode::MirrorRepeat ? NativeAddress::MirrorRepeat
                                            : NativeAddress::ClampToEdge;
  };
  s->native = {addr(desc.address_mode_u), addr(desc.address_mode_v), desc.mag_filter == FilterMode::Linear,
               desc.min_filter == FilterMode::Linear};
  if (s_->is_lost()) return Access::make<Sampler>(s);
  std::string problem;
  // The tests are written negated so that NaN clamps, which compare false, are rejected too.
  if (!(desc.lod_min_clamp >= 0) || !(desc.lod_max_clamp >= desc.lod_min_clamp)) {
    problem = "the LOD clamp range is invalid";
  } else if (desc.max_anisotropy < 1) {
    problem = "max_anisotropy must be at least 1";
  } else if (desc.max_anisotropy > 1 && (desc.mag_filter != FilterMode::Linear ||
                                         desc.min_filter != FilterMode::Linear ||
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

// Checks stop at the first problem found. Duplicate bindings are found by comparing each entry
// with all the entries before it.
BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& desc) {
  auto l = std::make_shared<BindGroupLayoutState>();
  l->label = desc.label;
  l->entries = desc.entries;
  if (s_->is_lost()) return Access::make<BindGroupLayout>(l);
  std::string problem;
  for (std::size_t i = 0; i < desc.entries.size() && problem.empty(); ++i) {
    const auto& e = desc.entries[i];
    for (std::size_t j = 0; j < i; ++j)
      if (desc.entries[j].binding == e.binding) problem = strf("binding {} appears twice", e.binding);
    if (!problem.empty()) break;
    // kMaxNativeBindings bounds the binding numbers the CPU device accepts.
    if (e.binding >= kMaxNativeBindings) {
      problem = strf("binding {} is above the CPU device's {}", e.binding, kMaxNativeBindings - 1);
    } else if (e.visibility & ~Flags{7}) {
      problem = "unknown shader stage";
    } else if (const auto* b = std::get_if<BufferBindingLayout>(&e.type)) {
      // Only uniform and read-only storage buffers may be visible to the vertex stage.
      if (b->type != BufferBindingType::ReadOnlyStorage && b->type != BufferBindingType::Uniform &&
          (e.visibility & ShaderStage::Vertex))
        problem = "writable storage buffers are not allowed in the vertex stage";
    } else if (const auto* t = std::get_if<TextureBindingLayout>(&e.type)) {
      if (t->multisampled) problem = "multisampled textures are not supported";
      else if (t->view_dimension != TextureViewDimension::D2) problem = "only 2D texture bindings are supported";
    }
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_bind_group_layout {}: {}", quoted(desc.label), problem));
    return Access::make<BindGroupLayout>(l);
  }
  l->valid = true;
  return Access::make<BindGroupLayout>(l);
}

// The layout is stored before the checks. Each entry is checked against the layout entry with the
// same binding, and the loop stops at the first problem. The group is valid only when every entry
// passes.
BindGroup Device::create_bind_group(const BindGroupDescriptor& desc) {
  auto g = std::make_shared<BindGroupState>();
  g->label = desc.label;
  g->layout = Access::state(desc.layout);
  if (s_->is_lost()) return Access::make<BindGroup>(g);
  std::string problem;
  const auto& layout = g->layout;
  // When the layout is missing or invalid, problem is already set, so the loop below breaks before
  // it dereferences the layout.
  if (!layout || !layout->valid) {
    problem = "the layout is invalid";
  } else if (desc.entries.size() != layout->entries.size()) {
    problem = strf("{} entries for a layout of {}", desc.entries.size(), layout->entries.size());
  }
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
        // An unset size means the rest of the buffer past the offset. The offset was checked to be
        // no greater than the size, so this cannot underflow.
        const uint64_t size = bb->size.value_or(buf->size - bb->offset);
        const Flags need = bl->type == BufferBindingType::Uniform ? BufferUsage::Uniform : BufferUsage::Storage;
        // Uniform and storage bindings each use their own usage bit and their own offset alignment
        // from the device's limits.
        const uint64_t align = bl->type == BufferBindingType::Uniform ? s_->limits.min_uniform_buffer_offset_alignment
                                                                      : s_->limits.min_storage_buffer_offset_alignment;
        if (!(buf->usage & need)) problem = strf("binding {}: the buffer lacks the needed usage", e.binding);
        else if (bb->offset % align) problem = strf("binding {}: offset {} is not aligned to {}", e.binding, bb->offset, align);
        else if (bb->offset + size > buf->size || size == 0) problem = strf("binding {}: the range lies outside the buffer", e.binding);
        else if (bl->min_binding_size && size < bl->min_binding_size) problem = strf("binding {}: smaller than min_binding_size", e.binding);
        else if (bl->type == BufferBindingType::Uniform && size > s_->limits.max_uniform_buffer_binding_size) problem = strf("binding {}: larger than max_uniform_buffer_binding_size", e.binding);
        // The entry is filled even after a failed check; the group is then reported and stays
        // invalid.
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
      else if (!(vs->texture->desc.usage & TextureUsage::TextureBinding)) problem = strf("binding {}: the texture lacks TextureBinding usage", e.binding);
      else if (tl->sample_type != TextureSampleType::Float && tl->sample_type != TextureSampleType::UnfilterableFloat) problem = strf("binding {}: the texture's sample type does not match", e.binding);
      be.view = vs;
    }
    // Entries are kept in the descriptor's order, not in binding order.
    g->entries.push_back(std::move(be));
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_bind_group {}: {}", quoted(desc.label), problem));
    return Access::make<BindGroup>(g);
  }
  g->valid = true;
  return Access::make<BindGroup>(g);
}

// Null layout handles become null entries, which the validity check below reports as invalid.
PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& desc) {
  auto p = std::make_shared<PipelineLayoutState>();
  p->label = desc.label;
  for (const auto& l : desc.bind_group_layouts) p->groups.push_back(Access::state(l));
  if (s_->is_lost()) return Access::make<PipelineLayout>(p);
  std::string problem;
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

namespace {
// The WGSL text declares the entry point: "fn <name>(" with any spacing before the parenthesis.
bool declares_function(std::string_view code, std::string_view name) {
  // A loose text match rather than a parse. For each occurrence of name, at least one space, tab
  // or newline must lie between "fn" and the name, and only such whitespace may lie between the
  // name and "(". So "fn main (" matches, while "fnmain(" does not, and neither does "fn vs_main("
  // when the name is main, because "_" stops the backward walk at the name itself.
  std::size_t pos = 0;
  while ((pos = code.find(name, pos)) != std::string_view::npos) {
    const std::size_t end = pos + name.size();
    std::size_t b = pos;
    while (b > 0 && (code[b - 1] == ' ' || code[b - 1] == '\t' || code[b - 1] == '\n')) --b;
    std::size_t a = end;
    while (a < code.size() && (code[a] == ' ' || code[a] == '\t' || code[a] == '\n')) ++a;
    if (b >= 2 && code.substr(b - 2, 2) == "fn" && b < pos && a < code.size() && code[a] == '(') return true;
    // The search resumes after this occurrence.
    pos = end;
  }
  return false;
}
}  // namespace

// The WGSL text is only searched for the entry names; the native vertex and fragment entries are
// what pipelines run. Each of those entries must be declared in the text. The native pointer is
// stored before the checks.
ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& desc) {
  auto m = std::make_shared<ShaderModuleState>();
  m->label = desc.label;
  m->native = desc.native;
  if (s_->is_lost()) return Access::make<ShaderModule>(m);
  std::string problem;
  if (desc.code.empty()) {
    problem = "the WGSL text is empty";
  } else if (!desc.native) {
    problem = "the CPU device needs the module's native entry points";
  } else {
    for (const auto& v : desc.native->vertex)
      if (problem.empty() && !declares_function(desc.code, v.name))
        problem = strf("the WGSL text declares no function {}", v.name);
    for (const auto& f : desc.native->fragment)
      if (problem.empty() && !declares_function(desc.code, f.name))
        problem = strf("the WGSL text declares no function {}", f.name);
  }
  if (!problem.empty()) {
    s_->report(ErrorType::Validation, strf("create_shader_module {}: {}", quoted(desc.label), problem));
    return Access::make<ShaderModule>(m);
  }
  m->valid = true;
  return Access::make<ShaderModule>(m);
}

namespace {
// The float count of each vertex format; a value outside the listed formats counts as 4.
uint32_t components(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return 1;
    case VertexFormat::Float32x2: return 2;
    case VertexFormat::Float32x3: return 3;
    case VertexFormat::Float32x4: return 4;
  }
  return 4;
}

// The binding an entry point reads must exist in the layout with a matching kind and be visible to it.
std::optional<std::string> check_binding(const PipelineLayoutState& layout, const NativeBinding& b, Flags stage) {
  if (b.group >= layout.groups.size())
    return strf("group {} is not in the pipeline layout", b.group);
  const BindGroupLayoutEntry* e = layout.groups[b.group]->find(b.binding);
  if (!e) return strf("binding {} of group {} is not in the layout", b.binding, b.group);
  if (!(e->visibility & stage)) return strf("binding {} of group {} is not visible to the stage", b.binding, b.group);
  bool ok = false;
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
  return std::nullopt;
}
}  // namespace

// Checks run in order, and the first failure reports and returns the invalid handle made by fail.
// Fields set before the failure stay set, but valid stays false. The descriptor's buffers,
// primitive and blend are copied only once every check has passed.
RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& desc) {
  auto p = std::make_shared<RenderPipelineState>();
  p->label = desc.label;
  if (s_->is_lost()) return Access::make<RenderPipeline>(p);
  auto fail = [&](std::string problem) {
    s_->report(ErrorType::Validation, strf("create_render_pipeline {}: {}", quoted(desc.label), problem));
    return Access::make<RenderPipeline>(p);
  };
  p->layout = Access::state(desc.layout);
  if (!p->layout) return fail("the CPU device needs an explicit pipeline layout");
  if (!p->layout->valid) return fail("the pipeline layout is invalid");
  const auto& vm = Access::state(desc.vertex.module);
  if (!vm || !vm->valid) return fail("the vertex module is invalid");
  // If several entries share the name, the last one wins.
  for (const auto& v : vm->native->vertex)
    if (v.name == desc.vertex.entry_point) p->vertex = &v;
  if (!p->vertex) return fail(strf("the module has no vertex entry point \"{}\"", desc.vertex.entry_point));
  if (!desc.fragment) return fail("the CPU device needs a fragment stage");
  const auto& fm = Access::state(desc.fragment->module);
  if (!fm || !fm->valid) return fail("the fragment module is invalid");
  for (const auto& f : fm->native->fragment)
    if (f.name == desc.fragment->entry_point) p->fragment = &f;
  if (!p->fragment) return fail(strf("the module has no fragment entry point \"{}\"", desc.fragment->entry_point));
  p->cpu_path = s_->cpu_path;
  // The fragment loop is picked once, for the device's CPU path. The pipeline also keeps its own
  // copy of that path and of hide_covered.
  p->shade = p->fragment->loop(p->cpu_path);
  p->hide_covered = s_->hide_covered;
  if (desc.fragment->targets.size() != 1) return fail("the CPU device draws into exactly one colour target");
  const ColorTargetState& target = desc.fragment->targets[0];
  if (target.format == TextureFormat::Undefined) return fail("the colour target format is undefined");
  if (target.write_mask & ~ColorWrite::All) return fail("unknown colour write mask bits");
  if (desc.depth_stencil) return fail("depth and stencil are not supported");
  if (desc.multisample.count != 1) return fail("multisampling is not supported");
  if (desc.multisample.alpha_to_coverage_enabled) return fail("alpha to coverage needs multisampling");
  if (desc.primitive.topology != PrimitiveTopology::TriangleList && desc.primitive.topology != PrimitiveTopology::TriangleStrip)
    return fail("only triangle topologies are supported");
  if (desc.primitive.strip_index_format && desc.primitive.topology != PrimitiveTopology::TriangleStrip)
    return fail("a strip index format is only allowed with a strip topology");
  if (desc.primitive.polygon_mode != PolygonMode::Fill) return fail("only filled polygons are supported");
  if (desc.vertex.buffers.size() > s_->limits.max_vertex_buffers) return fail("more vertex buffers than max_vertex_buffers");
  // The number of buffers the CPU device binds is half the number of attribute slots.
  if (desc.vertex.buffers.size() > p->attributes.size() / 2) return fail("more vertex buffers than the CPU device binds");
  uint32_t attribute_count = 0;
  for (uint32_t slot = 0; slot < desc.vertex.buffers.size(); ++slot) {
    const VertexBufferLayout& b = desc.vertex.buffers[slot];
    if (b.array_stride > s_->limits.max_vertex_buffer_array_stride) return fail(strf("buffer {}: stride above the limit", slot));
    // Strides and offsets are multiples of 4 because every attribute is made of 32-bit floats.
    if (b.array_stride % 4) return fail(strf("buffer {}: stride {} is not a multiple of 4", slot, b.array_stride));
    for (const VertexAttribute& a : b.attributes) {
      ++attribute_count;
      if (a.shader_location >= s_->limits.max_vertex_attributes) return fail(strf("location {} is above the limit", a.shader_location));
      if (p->attributes[a.shader_location].present) return fail(strf("location {} is used twice", a.shader_location));
      const uint64_t bytes = 4u * components(a.format);
      if (a.offset % 4) return fail(strf("location {}: offset not a multiple of 4", a.shader_location));
      // A zero stride lets the attribute extend up to the stride limit instead. With stride 16, a
      // Float32x3 at offset 8 ends at 20 and is rejected.
      if (b.array_stride ? a.offset + bytes > b.array_stride : a.offset + bytes > s_->limits.max_vertex_buffer_array_stride)
        return fail(strf("location {}: the attribute does not fit in the stride", a.shader_location));
      // Attributes are recorded by shader location, so a draw can find each location's slot,
      // offset and float count directly.
      p->attributes[a.shader_location] = {true, slot, a.offset, components(a.format)};
    }
  }
  if (attribute_count > s_->limits.max_vertex_attributes) return fail("more attributes than max_vertex_attributes");
  // Every location the native vertex entry reads must be supplied by some buffer attribute.
  for (uint32_t loc : p->vertex->locations) {
    if (loc >= kMaxVertexLocations || !p->attributes[loc].present)
      return fail(strf("the vertex shader reads location {}, which no buffer provides", loc));
  }
  // The fragment entry may read no more varyings than the vertex entry writes.
  if (p->fragment->varying_count > p->vertex->varyings.size())
    return fail(strf("the fragment stage reads {} inputs, the vertex stage writes {}", p->fragment->varying_count,
                            p->vertex->varyings.size()));
  for (const NativeBinding& b : p->vertex->bindings)
    if (auto problem = check_binding(*p->layout, b, ShaderStage::Vertex)) return fail(*problem);
  for (const NativeBinding& b : p->fragment->bindings)
    if (auto problem = check_binding(*p->layout, b, ShaderStage::Fragment)) return fail(*problem);
  p->buffers = desc.vertex.buffers;
  p->primitive = desc.primitive;
  p->target_format = target.format;
  p->blend = target.blend;
  p->write_mask = target.write_mask;
  p->valid = true;
  return Access::make<RenderPipeline>(p);
}

// Encoders are never validated at creation; their problems surface at finish.
CommandEncoder Device::create_command_encoder(const CommandEncoderDescriptor& desc) {
  auto e = std::make_shared<CommandEncoderState>();
  e->device = s_;
  e->label = desc.label;
  return Access::make<CommandEncoder>(e);
}

// ---- encoding -----------------------------------------------------------------------------------------

RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDescriptor& desc) {
  // Errors go through fail, which keeps only the first, and they are reported at finish. The pass
  // is appended and marked open even when a check fails, so later calls on it still find their
  // pass and finish reports the single first error.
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
    // The target is stored even if it failed a check; the encoder's error already makes finish
    // yield an invalid buffer.
    pass.target = view;
    pass.load_op = a.load_op;
    pass.store_op = a.store_op;
    pass.clear_value = a.clear_value;
  }
  s_->pass_open = true;
  s_->passes.push_back(std::move(pass));
  // The pass encoder holds an index rather than a pointer, since appending to passes may move the
  // records.
  return Access::make_pass(s_, static_cast<uint32_t>(s_->passes.size() - 1));
}

// The encoder is marked finished even on error. On a lost device the command buffer is invalid and
// nothing is reported. On success the passes are moved out, leaving the encoder with none.
CommandBuffer CommandEncoder::finish(std::string label) {
  auto c = std::make_shared<CommandBufferState>();
  c->device = s_->device;
  c->label = std::move(label);
  if (s_->finished) s_->fail("finish called twice");
  if (s_->pass_open) s_->fail("finish with a pass still open");
  s_->finished = true;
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
// A null state is ignored silently. Otherwise the pass must exist, must not have ended, and the
// encoder must have an open pass; if any of these fails, fail records the error and null is
// returned.
PassRecord* open_pass(const std::shared_ptr<CommandEncoderState>& s, uint32_t index, const char* op) {
  if (!s) return nullptr;
  if (index >= s->passes.size() || s->passes[index].ended || !s->pass_open) {
    s->fail(strf("{} on a pass that has ended", op));
    return nullptr;
  }
  return &s->passes[index];
}
}  // namespace

void RenderPassEncoder::set_pipeline(const RenderPipeline& pipeline) {
  PassRecord* p = open_pass(s_, pass_, "set_pipeline");
  if (!p) return;
  const auto& st = Access::state(pipeline);
  if (!st || !st->valid) return s_->fail(strf("set_pipeline with invalid pipeline {}", quoted(st ? st->label : "")));
  p->current.pipeline = st;
}

// Dynamic offsets are always rejected: the CPU device's groups have no dynamic bindings.
void RenderPassEncoder::set_bind_group(uint32_t index, const BindGroup& group, std::span<const uint32_t> dynamic_offsets) {
  PassRecord* p = open_pass(s_, pass_, "set_bind_group");
  if (!p) return;
  const auto& st = Access::state(group);
  if (index >= kMaxBindGroups) return s_->fail(strf("set_bind_group index {} is above the limit", index));
  if (!st || !st->valid) return s_->fail(strf("set_bind_group {} with an invalid bind group", index));
  if (!dynamic_offsets.empty()) return s_->fail("dynamic offsets given for a group without dynamic bindings");
  p->current.groups[index] = st;
}

void RenderPassEncoder::set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset, std::optional<uint64_t> size) {
  PassRecord* p = open_pass(s_, pass_, "set_vertex_buffer");
  if (!p) return;
  const auto& st = Access::state(buffer);
  if (slot >= p->current.vertex_buffers.size()) return s_->fail(strf("vertex buffer slot {} is above the limit", slot));
  if (!st || !st->valid) return s_->fail(strf("set_vertex_buffer {} with an invalid buffer", slot));
  if (!(st->usage & BufferUsage::Vertex)) return s_->fail(strf("buffer {} lacks Vertex usage", quoted(st->label)));
  if (offset % 4) return s_->fail("vertex buffer offset not a multiple of 4");
  if (offset > st->size) return s_->fail("vertex buffer offset beyond the buffer");
  // An unset size covers the rest of the buffer past the offset.
  const uint64_t sz = size.value_or(st->size - offset);
  if (offset + sz > st->size) return s_->fail("vertex buffer range beyond the buffer");
  p->current.vertex_buffers[slot] = {st, offset, sz};
}

// A missing target means begin_render_pass already failed, so this call returns silently. The sums
// are computed in 64 bits so that they cannot wrap: on a 100-wide target, x = 90 with width 20
// reaches 110 and fails. A zero-sized rectangle is allowed.
void RenderPassEncoder::set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  PassRecord* p = open_pass(s_, pass_, "set_scissor_rect");
  if (!p || !p->target || !p->target->texture) return;
  const TextureState& t = *p->target->texture;
  if (uint64_t(x) + width > t.desc.size.width || uint64_t(y) + height > t.desc.size.height)
    return s_->fail(strf("set_scissor_rect ({}, {}) {}x{} reaches outside the {}x{} attachment", x, y, width, height,
                         t.desc.size.width, t.desc.size.height));
  p->current.scissor = {x, y, width, height, true};
}

// Checks the current state against the pipeline and then appends a copy of it. Later set_* calls
// therefore change only the draws that follow, never those already recorded.
void RenderPassEncoder::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) {
  PassRecord* p = open_pass(s_, pass_, "draw");
  if (!p) return;
  DrawCommand& c = p->current;
  if (!c.pipeline) return s_->fail("draw without a pipeline");
  const RenderPipelineState& pl = *c.pipeline;
  for (uint32_t g = 0; g < pl.layout->groups.size(); ++g) {
    if (!c.groups[g]) return s_->fail(strf("draw with {}: bind group {} is not set", quoted(pl.label), g));
    const auto& want = pl.layout->groups[g];
    const auto& have = c.groups[g]->layout;
    // Layouts are the same object in the common case. Otherwise they match when they have as many
    // entries and each binding has the same visibility and the same kind of resource.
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
  // The pipeline's format is compared with the view's format, which may differ from the texture's
  // format through view formats.
  if (p->target && pl.target_format != p->target->format)
    return s_->fail(strf("draw with {}: pipeline target {} but attachment {}", quoted(pl.label),
                                format_name(pl.target_format), format_name(p->target->format)));
  // Each slot that has attributes must hold its highest index. count is the highest index plus
  // one, counted in vertices or in instances. Example: stride 16, attributes ending at byte 12,
  // first_vertex 0 and vertex_count 3 need 2 * 16 + 12 = 44 bytes.
  for (uint32_t slot = 0; slot < pl.buffers.size(); ++slot) {
    const VertexBufferLayout& b = pl.buffers[slot];
    if (b.attributes.empty()) continue;
    const VertexBinding& vb = c.vertex_buffers[slot];
    if (!vb.buffer) return s_->fail(strf("draw with {}: vertex buffer {} is not set", quoted(pl.label), slot));
    const bool per_instance = b.step_mode == VertexStepMode::Instance;
    const uint64_t count = per_instance ? uint64_t(first_instance) + instance_count : uint64_t(first_vertex) + vertex_count;
    // Nothing is read when the count is zero, so no size is needed.
    if (count == 0) continue;
    uint64_t last = 0;
    for (const VertexAttribute& a : b.attributes) last = std::max<uint64_t>(last, a.offset + 4u * components(a.format));
    const uint64_t need = (count - 1) * b.array_stride + last;
    if (need > vb.size)
      return s_->fail(strf("draw with {}: vertex buffer {} holds {} bytes, {} needed", quoted(pl.label), slot,
                                  vb.size, need));
  }
  DrawCommand d = c;
  d.vertex_count = vertex_count;
  d.instance_count = instance_count;
  d.first_vertex = first_vertex;
  d.first_instance = first_instance;
  p->draws.push_back(std::move(d));
}

// Clears the recording state, releasing the handles it held, and lets the encoder begin another
// pass.
void RenderPassEncoder::end() {
  PassRecord* p = open_pass(s_, pass_, "end");
  if (!p) return;
  p->ended = true;
  p->current = {};
  s_->pass_open = false;
}

// ---- queue --------------------------------------------------------------------------------------------

void Queue::write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data) {
  // On a lost device the write is dropped silently. Otherwise the bytes are copied at once; there
  // is no staging.
  if (s_->is_lost()) return;
  const auto& b = Access::state(buffer);
  std::string problem;
  if (!b || !b->valid) problem = "the buffer is invalid";
  else if (b->destroyed) problem = "the buffer is destroyed";
  else if (!(b->usage & BufferUsage::CopyDst)) problem = "the buffer lacks CopyDst usage";
  else if (offset % 4 || data.size() % 4) problem = "offset and size must be multiples of 4";
  else if (offset > b->size || data.size() > b->size - offset) problem = "the write lies outside the buffer";
  else if (b->mapped) problem = "the buffer is mapped";
  if (!problem.empty()) {
    // b may be null here, so its label is read only when it exists.
    return s_->report(ErrorType::Validation, strf("write_buffer {}: {}", quoted(b ? b->label : ""), problem));
  }
  // An empty span may have a null data pointer, so memcpy is skipped for it.
  if (!data.empty()) std::memcpy(b->data.data() + offset, data.data(), data.size());
  s_->append_log(LogWriteBuffer{b->label, offset, data.size()});
}

// The region is checked against the chosen mip level's size, halved per level but never below 1: a
// 100 x 60 texture is 25 x 15 at level 2.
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
    bpt = bytes_per_texel(t->desc.format);
    row_len = uint64_t(size.width) * bpt;
    const uint32_t mip_w = std::max(1u, t->desc.size.width >> dst.mip_level);
    const uint32_t mip_h = std::max(1u, t->desc.size.height >> dst.mip_level);
    if (!(t->desc.usage & TextureUsage::CopyDst)) problem = "the texture lacks CopyDst usage";
    else if (dst.mip_level >= t->desc.mip_level_count) problem = "the mip level is outside the texture";
    else if (dst.aspect != TextureAspect::All) problem = "colour textures have only the All aspect";
    else if (uint64_t(dst.origin.x) + size.width > mip_w || uint64_t(dst.origin.y) + size.height > mip_h ||
             uint64_t(dst.origin.z) + size.depth_or_array_layers > t->desc.size.depth_or_array_layers)
      problem = strf("origin ({}, {}) with extent {}x{} lies outside the {}x{} texture", dst.origin.x,
                            dst.origin.y, size.width, size.height, mip_w, mip_h);
    else if (size.height > 1 && !layout.bytes_per_row) problem = "bytes_per_row is needed for more than one row";
    else if (size.depth_or_array_layers > 1 && !layout.rows_per_image) problem = "rows_per_image is needed for more than one image";
    else if (layout.bytes_per_row && *layout.bytes_per_row < row_len) problem = strf("bytes_per_row {} is below the row's {} bytes", *layout.bytes_per_row, row_len);
    else if (layout.rows_per_image && *layout.rows_per_image < size.height) problem = "rows_per_image is below the height";
    else if (size.width && size.height && size.depth_or_array_layers) {
      // need is the offset of the last image plus that image's last row. Example: 3 rows of 10
      // RGBA texels with a 256-byte pitch and offset 0 need 2 * 256 + 40 = 552 bytes.
      const uint64_t pitch = layout.bytes_per_row.value_or(0);
      const uint64_t image = pitch * layout.rows_per_image.value_or(size.height);
      const uint64_t need = layout.offset + image * (size.depth_or_array_layers - 1) + pitch * (size.height - 1) + row_len;
      // The offset is tested on its own as well, so an offset past the end is reported even for a
      // small copy.
      if (layout.offset > data.size() || need > data.size())
        problem = strf("the data holds {} bytes, {} needed", data.size(), need);
    }
  }
  if (!problem.empty()) {
    return s_->report(ErrorType::Validation, strf("write_texture {}: {}", quoted(t ? t->label : ""), problem));
  }
  // The CPU device keeps level 0, layer 0 only; writes to other levels and layers have nothing to land in.
  if (dst.mip_level == 0 && dst.origin.z == 0 && size.width && size.height && size.depth_or_array_layers) {
    const uint64_t pitch = layout.bytes_per_row.value_or(0);
    for (uint32_t y = 0; y < size.height; ++y) {
      std::memcpy(t->data.data() + (std::size_t(dst.origin.y) + y) * t->row_bytes + std::size_t(dst.origin.x) * bpt,
                  data.data() + layout.offset + y * pitch, row_len);
    }
    // The contents no longer come from a pass. So the version is bumped, the changed tiles are
    // marked, and the pass records are dropped; otherwise the next pass could be reused or partly
    // skipped over stale pixels.
    ++t->version;
    t->mark_changed(dst.origin.x, dst.origin.y, dst.origin.x + size.width, dst.origin.y + size.height);
    t->made_by.clear();
    t->shading.reset();
  }
  // Logged even when nothing was copied.
  s_->append_log(LogWriteTexture{t->label, dst.origin, size});
}

// Works in two phases. First every command buffer, pass, target and bound resource is checked, and
// any failure reports and returns before anything runs. Then, under submit_mutex, each pass is
// compared with the inputs that produced its target's pixels and then executed.
void Queue::submit(std::span<const CommandBuffer> commands) {
  if (s_->is_lost()) return;
  for (const CommandBuffer& cb : commands) {
    const auto& c = Access::state(cb);
    if (!c || !c->valid) {
      return s_->report(ErrorType::Validation, strf("submit: command buffer {} is invalid", quoted(c ? c->label : "")));
    }
    if (c->submitted) return s_->report(ErrorType::Validation, "submit: a command buffer was submitted twice");
    for (const PassRecord& pass : c->passes) {
      if (pass.target->texture->destroyed) return s_->report(ErrorType::Validation, "submit: a pass draws into a destroyed texture");
      for (const DrawCommand& d : pass.draws) {
        for (const auto& vb : d.vertex_buffers)
          if (vb.buffer && vb.buffer->destroyed) return s_->report(ErrorType::Validation, "submit: a draw uses a destroyed buffer");
        for (const auto& g : d.groups) {
          if (!g) continue;
          for (const auto& e : g->entries) {
            if ((e.buffer && e.buffer->destroyed) || (e.view && e.view->texture->destroyed))
              return s_->report(ErrorType::Validation, "submit: a bind group uses a destroyed resource");
          }
        }
      }
    }
  }
  // The thread pool, tile workers and pass_inputs are shared by the device, so only one submission
  // runs at a time.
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
      inputs.clear();
      pass_inputs(pass, inputs);
      // A pass is reused only when a record exists and every byte of the inputs matches it.
      const bool reuse = !target.made_by.empty() && target.made_by == inputs;
      execute_pass(*s_, pass, reuse);
      // A reused pass leaves made_by as it was, which already equals these inputs.
      if (reuse) continue;
      // A discarded pass leaves nothing a later pass could count on. Copied rather than swapped, so that
      // each target keeps a buffer of its own inputs' size.
      if (pass.store_op == StoreOp::Store) target.made_by.assign(inputs.begin(), inputs.end());
      else target.made_by.clear();
    }
  }
}

// ---- surfaces -----------------------------------------------------------------------------------------

std::expected<Surface, std::string> Instance::create_surface(SurfaceSource source) {
  // An offscreen surface must offer at least one format, present mode and alpha mode. A presenter
  // surface needs a present function and a format, and it always offers Fifo and Immediate with
  // Opaque alpha.
  auto s = std::make_shared<SurfaceState>();
  s->instance = s_;
  if (auto* off = std::get_if<OffscreenSurfaceDescriptor>(&source)) {
    if (off->formats.empty() || off->present_modes.empty() || off->alpha_modes.empty())
      return std::unexpected(std::string("an offscreen surface must offer at least one format, present mode and alpha mode"));
    s->formats = off->formats;
    s->present_modes = off->present_modes;
    s->alpha_modes = off->alpha_modes;
  } else {
    auto& pres = std::get<PresenterSurfaceDescriptor>(source);
    if (!pres.present) return std::unexpected(std::string("the window surface has no presenter"));
    if (pres.formats.empty()) return std::unexpected(std::string("the window surface offers no format"));
    s->formats = pres.formats;
    s->present_modes = {PresentMode::Fifo, PresentMode::Immediate};
    s->alpha_modes = {CompositeAlphaMode::Opaque};
  }
  s->source = std::move(source);
  return Access::make<Surface>(s);
}

// The same formats, modes and usages are reported whatever the adapter.
SurfaceCapabilities Surface::get_capabilities(const Adapter&) const {
  return {s_->formats, s_->present_modes, s_->alpha_modes, TextureUsage::RenderAttachment | TextureUsage::CopySrc};
}

// On failure the configuration and the ring are dropped, so get_current_texture then returns
// Validation until the next successful configure. On success the ring holds the desired latency,
// clamped to 1..3, plus one texture: a latency of 2 gives 3 textures. shown is cleared, so the
// next present hands over the whole frame.
void Surface::configure(const Device& device, const SurfaceConfiguration& config) {
  const auto& d = Access::state(device);
  std::string problem;
  if (std::find(s_->formats.begin(), s_->formats.end(), config.format) == s_->formats.end())
    problem = strf("format {} is not offered", format_name(config.format));
  else if (std::find(s_->present_modes.begin(), s_->present_modes.end(), config.present_mode) == s_->present_modes.end())
    problem = "the present mode is not offered";
  else if (config.alpha_mode != CompositeAlphaMode::Auto &&
           std::find(s_->alpha_modes.begin(), s_->alpha_modes.end(), config.alpha_mode) == s_->alpha_modes.end())
    problem = "the alpha mode is not offered";
  else if (config.width == 0 || config.height == 0)
    problem = strf("size {}x{} has a zero side", config.width, config.height);
  else if (config.width > d->limits.max_texture_dimension_2d || config.height > d->limits.max_texture_dimension_2d)
    problem = "the size exceeds max_texture_dimension_2d";
  else if (config.usage & ~(TextureUsage::RenderAttachment | TextureUsage::CopySrc))
    problem = "the usage is not offered";
  if (!problem.empty()) {
    s_->config.reset();
    s_->ring.clear();
    return d->report(ErrorType::Validation, "surface configure: " + problem);
  }
  s_->config = config;
  s_->device = d;
  s_->shown.clear();
  s_->ring.clear();
  s_->ring_next = 0;
  s_->acquired = {};
  Device dev = device;
  const uint32_t frames = std::clamp<uint32_t>(config.desired_maximum_frame_latency, 1, 3) + 1;
  for (uint32_t i = 0; i < frames; ++i) {
    // Ring textures always get CopySrc on top of the requested usage, with a single mip level and
    // a single layer.
    s_->ring.push_back(dev.create_texture({"surface-texture", {config.width, config.height, 1}, 1, 1,
                                           TextureDimension::D2, config.format,
                                           config.usage | TextureUsage::CopySrc, config.view_formats}));
  }
}

void Surface::unconfigure() {
  s_->shown.clear();
  s_->config.reset();
  s_->ring.clear();
  s_->acquired = {};
}

std::optional<SurfaceConfiguration> Surface::configuration() const { return s_->config; }

// A forced status is used once. Statuses other than Success and Suboptimal return no texture;
// those two still hand out the next ring texture, without the lost check. Textures go round the
// ring in turn: with 3 of them, acquisitions use 0, 1, 2, 0 and so on. Acquiring again before
// presenting replaces the acquired texture.
SurfaceTexture Surface::get_current_texture() {
  if (s_->forced) {
    const SurfaceStatus st = *s_->forced;
    s_->forced.reset();
    if (st != SurfaceStatus::Success && st != SurfaceStatus::Suboptimal) return {Texture{}, st};
    if (!s_->config) return {Texture{}, SurfaceStatus::Outdated};
    s_->acquired = s_->ring[s_->ring_next++ % s_->ring.size()];
    return {s_->acquired, st};
  }
  if (!s_->config) return {Texture{}, SurfaceStatus::Validation};
  if (s_->device->is_lost()) return {Texture{}, SurfaceStatus::Lost};
  s_->acquired = s_->ring[s_->ring_next++ % s_->ring.size()];
  return {s_->acquired, SurfaceStatus::Success};
}

// Presenting without an acquired texture reports an error when a device is known and does nothing
// else. For presenter surfaces, the rows matching shown are trimmed from the top and the bottom,
// leaving one changed band. Only that band is copied into shown and handed over: in a 100-row
// frame where rows 10 to 19 differ, first is 10, last is 20, and changed is {10, 10}.
void Surface::present() {
  if (!s_->acquired) {
    if (s_->device) s_->device->report(ErrorType::Validation, "surface present without an acquired texture");
    return;
  }
  Texture frame = std::exchange(s_->acquired, {});
  s_->last_presented = frame;
  ++s_->presents;
  if (auto* pres = std::get_if<PresenterSurfaceDescriptor>(&s_->source)) {
    const auto& st = Access::state(frame);
    const std::vector<uint8_t>& pixels = st->data;
    const size_t row = st->row_bytes;
    const uint32_t rows = frame.height();
    RowRange changed{0, rows};
    // The presenter may report that the window lost its contents, so nothing is known to be on
    // screen and the whole frame is handed over.
    if (pres->take_lost && pres->take_lost()) s_->shown.clear();
    // Rows are compared only when shown holds a frame of the same byte size. Otherwise changed
    // stays at all rows.
    if (s_->shown.size() == pixels.size() && row != 0) {
      uint32_t first = 0, last = rows;
      while (first < rows && std::memcmp(&pixels[first * row], &s_->shown[first * row], row) == 0) ++first;
      while (last > first && std::memcmp(&pixels[(last - 1) * row], &s_->shown[(last - 1) * row], row) == 0) --last;
      changed = {first, last - first};
    }
    // When every row matches, first reaches rows and last stops there, so count is 0 and the
    // presenter is not called.
    if (changed.count != 0) {
      // Copying only the band is enough: the other rows already match, and on the first present
      // the band is the whole frame.
      s_->shown.resize(pixels.size());
      std::memcpy(s_->shown.data() + changed.first * row, pixels.data() + changed.first * row, changed.count * row);
      pres->present(pixels, frame.width(), rows, frame.format(), changed);
    }
  }
  // Every present is logged, offscreen ones included.
  s_->device->append_log(LogPresent{frame.width(), frame.height()});
}

// The status is consumed by the next get_current_texture only.
void Surface::force_next_status(SurfaceStatus status) { s_->forced = status; }
// Clears only shown, so the next present hands the whole frame to the presenter.
void Surface::invalidate_presented() { s_->shown.clear(); }
Texture Surface::last_presented() const { return s_->last_presented; }
uint64_t Surface::present_count() const { return s_->presents; }

}  // namespace orvl::wgpu
