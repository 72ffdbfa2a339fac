// The instance, its adapter and the device: requests, limits, error scopes and callbacks, loss and the
// command log.

#include <algorithm>
#include <cstdio>
#include <utility>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// ---- formats ------------------------------------------------------------------------------------------

TextureFormat remove_srgb_suffix(TextureFormat f) {
  // Only the two sRGB formats are mapped, each to its linear twin; every other format, Undefined
  // and R8Unorm included, comes back unchanged.
  switch (f) {
    case TextureFormat::RGBA8UnormSrgb: return TextureFormat::RGBA8Unorm;
    case TextureFormat::BGRA8UnormSrgb: return TextureFormat::BGRA8Unorm;
    default: return f;
  }
}

// True just when remove_srgb_suffix changes the format, so BGRA8UnormSrgb gives true and R8Unorm
// false.
bool is_srgb(TextureFormat f) { return remove_srgb_suffix(f) != f; }

// Undefined gives 0 and R8Unorm 1; every other format falls to the default of 4, so a format of
// another size needs its own case here.
uint32_t bytes_per_texel(TextureFormat f) {
  switch (f) {
    case TextureFormat::Undefined: return 0;
    case TextureFormat::R8Unorm: return 1;
    default: return 4;
  }
}

// The switch has no default, so a value outside the listed enumerators falls out of it and is
// named "?".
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

// Every reason other than Destroyed is named "Unknown".
std::string_view device_lost_reason_name(DeviceLostReason r) {
  return r == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

namespace {

// An asked count is capped at 64; zero picks the processors the process may use, clamped to 1..8.
// With nothing asked and 12 usable processors this gives 8, and request_device then makes a pool
// of 7.
uint32_t default_threads(uint32_t asked) {
  if (asked) return std::min<uint32_t>(asked, 64);
  // The processors the process may use, not the machine's: a process narrowed to two of them gains nothing
  // from eight threads, whose spinning and hand-offs then only slow each frame.
  return std::clamp<uint32_t>(detail::usable_cpus(), 1, 8);
}

}  // namespace

// ---- device state -------------------------------------------------------------------------------------

namespace detail {

// The error is built before the lock is taken. Under the lock, scopes are searched from the most
// recently pushed, so the innermost scope whose filter matches captures it. Without such a scope,
// the callback is copied under the lock but called after it is released, so a callback that calls
// back into the device does not find the mutex held.
void DeviceState::report(ErrorType type, std::string message) {
  ErrorCallback cb;
  Error err{type, std::move(message)};
  {
    std::lock_guard lock(mutex);
    if (lost) return;  // a lost device reports nothing more
    // OutOfMemory and Internal have filters of their own; every other error type is caught by
    // Validation scopes.
    const ErrorFilter want = type == ErrorType::OutOfMemory ? ErrorFilter::OutOfMemory
                             : type == ErrorType::Internal  ? ErrorFilter::Internal
                                                            : ErrorFilter::Validation;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      if (it->filter == want) {
        // A scope keeps only its first error; later ones of the same filter are dropped.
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

// The lost flag is set once, and the callback is moved out and cleared under the lock, so it runs
// at most once and outside the lock; from then on report drops every error.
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

// Entries are kept only while set_command_log has turned logging on; otherwise they are discarded.
void DeviceState::append_log(LogEntry entry) {
  std::lock_guard lock(mutex);
  if (logging) log.push_back(std::move(entry));
}

}  // namespace detail

// ---- instance and adapter -----------------------------------------------------------------------------

Instance create_instance(const InstanceDescriptor& desc) {
  auto s = std::make_shared<InstanceState>();
  s->desc = desc;
  return Access::make<Instance>(s);
}

// The work is done here, so the returned future is already ready. It fails when the instance has
// no state or its backends lack the Cpu bit.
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

AdapterInfo Adapter::info() const {
  return AdapterInfo{"orvl", "cpu", "CPU device", "tiled software rasteriser running native shader twins", true};
}

const Limits& Adapter::limits() const { return s_->limits; }
std::vector<std::string> Adapter::features() const { return {}; }

namespace {
// Each limit the request names must be within the adapter's: maximums no higher, alignments no lower.
std::optional<std::string> limits_problem(const Limits& want, const Limits& have) {
// Each macro expands to one early return with the field's name in the message, so the first
// failing limit in this order is the one reported. For example, asking max_bind_groups 8 of an
// adapter with 4 gives "max_bind_groups 8 exceeds the adapter's 4".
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

// The checks run in order: adapter state, required features, then limits. Because the device
// offers no features, any required feature fails, and the first one is named.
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
  // Without required limits the device gets Limits{}, not the adapter's limits; the device reports
  // whichever limits were checked here.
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
  // The instance's own CPU path is used if it has one, else the process-wide one, and either is
  // capped at what the processor runs. An instance asking for Avx512 on an AVX2 processor gets
  // Avx2.
  d->cpu_path = usable_cpu_path(s_->instance->desc.cpu_path.value_or(process_cpu_path()));
  d->hide_covered = s_->instance->desc.cpu_hide_covered;
  // default_threads returns at least 1, so the subtraction cannot wrap and the pool may hold zero
  // threads.
  d->pool = std::make_unique<ThreadPool>(default_threads(s_->instance->desc.cpu_threads) - 1);
  p.set_value(Access::make<Device>(d));
  return p.get_future();
}

// ---- device -------------------------------------------------------------------------------------------

const std::string& Device::label() const { return s_ ? s_->label : no_label(); }
// The queue shares this device's state; it holds no state of its own.
Queue Device::queue() const { return Access::make<Queue>(s_); }
const Limits& Device::limits() const { return s_->limits; }
std::vector<std::string> Device::features() const { return {}; }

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
// Pops the innermost scope and returns its captured error, or nullopt if none was captured. With
// no scope, the lock is released before report is called, because report takes the same mutex.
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
// Both destroy and simulate_loss go through lose, so only the first loss of any kind runs the lost
// callback.
void Device::destroy() { s_->lose(DeviceLostReason::Destroyed, "the device was destroyed"); }
void Device::simulate_loss(std::string_view message) { s_->lose(DeviceLostReason::Unknown, message); }
bool Device::is_lost() const { return s_->is_lost(); }
void Device::set_command_log(bool enabled) {
  std::lock_guard lock(s_->mutex);
  s_->logging = enabled;
}
// Hands over the whole log and leaves it empty; the logging flag stays as it was.
std::vector<LogEntry> Device::take_command_log() {
  std::lock_guard lock(s_->mutex);
  return std::exchange(s_->log, {});
}

}  // namespace orvl::wgpu
