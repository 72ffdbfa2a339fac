#pragma once
// A GPU API after the WebGPU model: instance, surface, adapter, device, queue, buffers, textures, views,
// samplers, bind groups, pipelines, command encoders and render passes, with the WebGPU default limits and
// WebGPU's error model: an operation that fails validation reports through the device's error scopes or,
// when none catches it, the uncaptured-error callback, and yields an invalid object whose later use is an
// error too. The one implementation is a CPU device (rasteriser and native shader entry points).
//
// Objects are shared handles, cheap to copy; a default-constructed handle holds no object.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvl/platform/webgpu/cpu_path.hpp"
#include "orvl/platform/webgpu/native.hpp"

namespace orvl::wgpu {

namespace detail {
struct InstanceState;
struct AdapterState;
struct DeviceState;
struct SurfaceState;
struct BufferState;
struct TextureState;
struct TextureViewState;
struct SamplerState;
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct ShaderModuleState;
struct RenderPipelineState;
struct CommandEncoderState;
struct CommandBufferState;
}  // namespace detail

// ---- values -------------------------------------------------------------------------------------------

enum class TextureFormat : uint8_t {
  Undefined,
  RGBA8Unorm,
  RGBA8UnormSrgb,
  BGRA8Unorm,
  BGRA8UnormSrgb,
  R8Unorm,
};
// The format itself for a linear one, else its linear counterpart.
TextureFormat remove_srgb_suffix(TextureFormat f);
bool is_srgb(TextureFormat f);
// Bytes per texel; 0 for Undefined.
uint32_t bytes_per_texel(TextureFormat f);
std::string_view format_name(TextureFormat f);

using Flags = uint32_t;
namespace BufferUsage {
inline constexpr Flags None = 0, MapRead = 1, MapWrite = 2, CopySrc = 4, CopyDst = 8, Index = 16, Vertex = 32,
                       Uniform = 64, Storage = 128, Indirect = 256, QueryResolve = 512;
}
namespace TextureUsage {
inline constexpr Flags None = 0, CopySrc = 1, CopyDst = 2, TextureBinding = 4, StorageBinding = 8,
                       RenderAttachment = 16;
}
namespace ShaderStage {
inline constexpr Flags None = 0, Vertex = 1, Fragment = 2, Compute = 4;
}
namespace ColorWrite {
inline constexpr Flags Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15;
}

enum class PowerPreference : uint8_t { Undefined, LowPower, HighPerformance };
enum class PresentMode : uint8_t { Fifo, FifoRelaxed, Immediate, Mailbox };
enum class CompositeAlphaMode : uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };
enum class PredefinedColorSpace : uint8_t { Srgb, DisplayP3 };

// The outcomes of acquiring a surface texture, in this order: the first two deliver a texture; Timeout and
// Occluded deliver none and mean "try the next frame"; the last three mean the surface must be
// configured again.
enum class SurfaceStatus : uint8_t { Success, Suboptimal, Timeout, Occluded, Outdated, Lost, Validation };

enum class TextureDimension : uint8_t { D1, D2, D3 };
enum class TextureViewDimension : uint8_t { D1, D2, D2Array, Cube, CubeArray, D3 };
enum class TextureAspect : uint8_t { All, StencilOnly, DepthOnly };
enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : uint8_t { Nearest, Linear };
enum class MipmapFilterMode : uint8_t { Nearest, Linear };
enum class CompareFunction : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class SamplerBorderColor : uint8_t { TransparentBlack, OpaqueBlack, OpaqueWhite };
enum class BufferBindingType : uint8_t { Uniform, Storage, ReadOnlyStorage };
enum class SamplerBindingType : uint8_t { Filtering, NonFiltering, Comparison };
enum class TextureSampleType : uint8_t { Float, UnfilterableFloat, Depth, Sint, Uint };
enum class VertexFormat : uint8_t { Float32, Float32x2, Float32x3, Float32x4 };
enum class VertexStepMode : uint8_t { Vertex, Instance };
enum class PrimitiveTopology : uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class IndexFormat : uint8_t { Uint16, Uint32 };
enum class FrontFace : uint8_t { Ccw, Cw };
enum class CullMode : uint8_t { None, Front, Back };
enum class PolygonMode : uint8_t { Fill, Line, Point };
enum class BlendFactor : uint8_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  SrcAlpha,
  OneMinusSrcAlpha,
  Dst,
  OneMinusDst,
  DstAlpha,
  OneMinusDstAlpha,
  SrcAlphaSaturated,
  Constant,
  OneMinusConstant,
};
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
enum class LoadOp : uint8_t { Clear, Load };
enum class StoreOp : uint8_t { Store, Discard };
enum class ErrorType : uint8_t { NoError, Validation, OutOfMemory, Internal, Unknown };
enum class ErrorFilter : uint8_t { Validation, OutOfMemory, Internal };
enum class DeviceLostReason : uint8_t { Unknown, Destroyed };
std::string_view device_lost_reason_name(DeviceLostReason r);  // "Unknown", "Destroyed"

struct Error {
  ErrorType type = ErrorType::NoError;
  std::string message;
};

// The WebGPU default limits; a device gets exactly these unless it asks for others within the adapter's.
struct Limits {
  uint32_t max_texture_dimension_1d = 8192;
  uint32_t max_texture_dimension_2d = 8192;
  uint32_t max_texture_dimension_3d = 2048;
  uint32_t max_texture_array_layers = 256;
  uint32_t max_bind_groups = 4;
  uint32_t max_bindings_per_bind_group = 1000;
  uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  uint32_t max_sampled_textures_per_shader_stage = 16;
  uint32_t max_samplers_per_shader_stage = 16;
  uint32_t max_storage_buffers_per_shader_stage = 8;
  uint32_t max_storage_textures_per_shader_stage = 4;
  uint32_t max_uniform_buffers_per_shader_stage = 12;
  uint64_t max_uniform_buffer_binding_size = 65536;
  uint64_t max_storage_buffer_binding_size = 134217728;
  uint32_t min_uniform_buffer_offset_alignment = 256;
  uint32_t min_storage_buffer_offset_alignment = 256;
  uint32_t max_vertex_buffers = 8;
  uint64_t max_buffer_size = 268435456;
  uint32_t max_vertex_attributes = 16;
  uint32_t max_vertex_buffer_array_stride = 2048;
  uint32_t max_inter_stage_shader_variables = 16;
  uint32_t max_color_attachments = 8;
  uint32_t max_color_attachment_bytes_per_sample = 32;
  uint32_t max_compute_workgroup_storage_size = 16384;
  uint32_t max_compute_invocations_per_workgroup = 256;
  uint32_t max_compute_workgroup_size_x = 256;
  uint32_t max_compute_workgroup_size_y = 256;
  uint32_t max_compute_workgroup_size_z = 64;
  uint32_t max_compute_workgroups_per_dimension = 65535;
};

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

struct Extent3D {
  uint32_t width = 0;
  uint32_t height = 1;
  uint32_t depth_or_array_layers = 1;
};

struct Origin3D {
  uint32_t x = 0, y = 0, z = 0;
};

// ---- descriptors --------------------------------------------------------------------------------------

enum class Backends : uint8_t { None = 0, Cpu = 1, All = 0xff };

struct InstanceDescriptor {
  Backends backends = Backends::All;  // None leaves the instance without adapters
  uint32_t cpu_threads = 0;           // worker threads of the CPU device; 0 = one per usable processor (at most 8)
  std::optional<CpuPath> cpu_path;    // the CPU device's loops; none = process_cpu_path()
  // false: the CPU device shades every pixel of every primitive, also those a later opaque one covers
  // (the same picture, for checking that leaving them out changes nothing).
  bool cpu_hide_covered = true;
};

class Surface;

struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::Undefined;
  bool force_fallback_adapter = false;
  const Surface* compatible_surface = nullptr;
};

struct AdapterInfo {
  std::string vendor;
  std::string architecture;
  std::string device;
  std::string description;
  bool is_fallback_adapter = false;
};

class Device;
using DeviceLostCallback = std::function<void(DeviceLostReason, std::string_view message)>;
using ErrorCallback = std::function<void(const Error&)>;

struct DeviceDescriptor {
  std::string label;
  std::vector<std::string> required_features;  // the CPU device offers none
  std::optional<Limits> required_limits;       // none = the default limits
  DeviceLostCallback device_lost_callback;
  ErrorCallback uncaptured_error_callback;
};

class Buffer;
class Texture;
class TextureView;
class Sampler;
class BindGroupLayout;
class BindGroup;
class PipelineLayout;
class ShaderModule;
class RenderPipeline;
class CommandBuffer;

struct BufferDescriptor {
  std::string label;
  uint64_t size = 0;
  Flags usage = BufferUsage::None;
  bool mapped_at_creation = false;
};

struct TextureDescriptor {
  std::string label;
  Extent3D size;
  uint32_t mip_level_count = 1;
  uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Undefined;
  Flags usage = TextureUsage::None;
  std::vector<TextureFormat> view_formats;
};

struct TextureViewDescriptor {
  std::string label;
  std::optional<TextureFormat> format;
  std::optional<TextureViewDimension> dimension;
  TextureAspect aspect = TextureAspect::All;
  uint32_t base_mip_level = 0;
  std::optional<uint32_t> mip_level_count;
  uint32_t base_array_layer = 0;
  std::optional<uint32_t> array_layer_count;
};

struct SamplerDescriptor {
  std::string label;
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  MipmapFilterMode mipmap_filter = MipmapFilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  uint16_t max_anisotropy = 1;
  std::optional<SamplerBorderColor> border_color;
};

struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  bool has_dynamic_offset = false;
  uint64_t min_binding_size = 0;  // 0 = no minimum
};
struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};
struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  TextureViewDimension view_dimension = TextureViewDimension::D2;
  bool multisampled = false;
};
using BindingLayout = std::variant<BufferBindingLayout, SamplerBindingLayout, TextureBindingLayout>;

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  Flags visibility = ShaderStage::None;
  BindingLayout type;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

struct BufferBinding;
struct BindGroupEntry;
struct BindGroupDescriptor;

struct PipelineLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayout> bind_group_layouts;
};

struct ShaderModuleDescriptor {
  std::string label;
  std::string_view code;                // WGSL text
  const NativeModule* native = nullptr; // the native twins of its entry points; must outlive the module
};

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32x4;
  uint64_t offset = 0;
  uint32_t shader_location = 0;
};

struct VertexBufferLayout {
  uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
};

struct BlendComponent {
  BlendOperation operation = BlendOperation::Add;
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
};

// Source One, destination One minus source alpha, for colour and alpha alike.
inline constexpr BlendState kPremultipliedAlphaBlending{
    {BlendOperation::Add, BlendFactor::One, BlendFactor::OneMinusSrcAlpha},
    {BlendOperation::Add, BlendFactor::One, BlendFactor::OneMinusSrcAlpha}};

struct ColorTargetState {
  TextureFormat format = TextureFormat::Undefined;
  std::optional<BlendState> blend;  // none = replace
  Flags write_mask = ColorWrite::All;
};

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  std::optional<IndexFormat> strip_index_format;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
  bool unclipped_depth = false;
  PolygonMode polygon_mode = PolygonMode::Fill;
  bool conservative = false;
};

struct DepthStencilState {
  TextureFormat format = TextureFormat::Undefined;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::Always;
};

struct MultisampleState {
  uint32_t count = 1;
  uint32_t mask = 0xFFFFFFFFu;
  bool alpha_to_coverage_enabled = false;
};

struct VertexState;
struct FragmentState;
struct RenderPipelineDescriptor;

struct CommandEncoderDescriptor {
  std::string label;
};

struct RenderPassColorAttachment;
struct RenderPassDescriptor;

struct TexelCopyTextureInfo;
struct TexelCopyBufferLayout {
  uint64_t offset = 0;
  std::optional<uint32_t> bytes_per_row;   // required when the copy has more than one row
  std::optional<uint32_t> rows_per_image;  // required when the copy has more than one image
};

// ---- surfaces -----------------------------------------------------------------------------------------

// A surface that keeps its frames in memory: what tests and headless runs draw into. Its capabilities
// are what it is told to offer.
struct OffscreenSurfaceDescriptor {
  std::vector<TextureFormat> formats{TextureFormat::BGRA8Unorm, TextureFormat::BGRA8UnormSrgb};
  std::vector<PresentMode> present_modes{PresentMode::Fifo};
  std::vector<CompositeAlphaMode> alpha_modes{CompositeAlphaMode::Opaque};
};

// The rows of a presented frame that differ from the frame presented before it.
struct RowRange {
  uint32_t first = 0;  // first changed row
  uint32_t count = 0;  // changed rows from there on (rows between the first and last change included)
};

// A surface that shows its frames in a window: `present` receives each presented frame as tightly
// packed rows in the configured format, with the rows that changed since the last frame it received
// (the window layer copies those to the screen). A frame equal to the last one is not handed over at all;
// the first frame after configure or Surface::invalidate_presented counts as changed everywhere.
struct PresenterSurfaceDescriptor {
  std::function<void(std::span<const uint8_t> pixels, uint32_t width, uint32_t height, TextureFormat format,
                     RowRange changed)>
      present;
  // Asked before each hand-over, when set: true when the window lost what it showed since the last one
  // (exposed, resized, restored), so the whole frame is handed over again.
  std::function<bool()> take_lost;
  std::vector<TextureFormat> formats{TextureFormat::BGRA8Unorm, TextureFormat::BGRA8UnormSrgb};
};

using SurfaceSource = std::variant<OffscreenSurfaceDescriptor, PresenterSurfaceDescriptor>;

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
  Flags usages = TextureUsage::RenderAttachment;
};

struct SurfaceConfiguration {
  Flags usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Undefined;
  PredefinedColorSpace color_space = PredefinedColorSpace::Srgb;
  uint32_t width = 0;
  uint32_t height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  uint32_t desired_maximum_frame_latency = 2;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
  std::vector<TextureFormat> view_formats;
};

struct SurfaceTexture;

// ---- the command log ----------------------------------------------------------------------------------

// What the device executed, in order, for tests to inspect. Kept only while enabled on the device.
struct LogBeginPass {
  std::string label;
  std::string target;  // the attachment's texture label
  uint32_t width = 0, height = 0;
  LoadOp load_op = LoadOp::Clear;
  Color clear_value;
  bool reused = false;  // the target already held this pass's picture, so nothing was shaded
};
struct LogDraw {
  std::string pipeline;
  uint32_t vertex_count = 0, instance_count = 0, first_vertex = 0, first_instance = 0;
  std::vector<std::string> bind_groups;     // label per group index, "" when unset
  std::vector<std::string> vertex_buffers;  // label per slot, "" when unset
};
struct LogEndPass {
  uint32_t tiles = 0;         // 64 x 64 tiles of the target
  uint32_t shaded_tiles = 0;  // tiles shaded or copied again; the others kept their pixels
};
struct LogWriteBuffer {
  std::string buffer;
  uint64_t offset = 0, size = 0;
};
struct LogWriteTexture {
  std::string texture;
  Origin3D origin;
  Extent3D size;
};
struct LogPresent {
  uint32_t width = 0, height = 0;
  uint32_t compared_rows = 0;  // rows compared with the frame last handed to a presenter
};
using LogEntry = std::variant<LogBeginPass, LogDraw, LogEndPass, LogWriteBuffer, LogWriteTexture, LogPresent>;

// ---- objects ------------------------------------------------------------------------------------------

class Buffer {
 public:
  Buffer() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;  // exists and was created without an error
  const std::string& label() const;
  uint64_t size() const;
  Flags usage() const;
  // The contents while mapped at creation; empty otherwise.
  std::span<uint8_t> mapped_range();
  void unmap();
  void destroy();
  // The CPU device's copy of the contents, for tests.
  std::span<const uint8_t> contents() const;
  bool operator==(const Buffer& o) const { return s_ == o.s_; }

 private:
  friend struct Access;
  std::shared_ptr<detail::BufferState> s_;
};

class Texture {
 public:
  Texture() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;
  uint32_t width() const;
  uint32_t height() const;
  uint32_t depth_or_array_layers() const;
  uint32_t mip_level_count() const;
  TextureFormat format() const;
  Flags usage() const;
  TextureView create_view(const TextureViewDescriptor& desc = {}) const;
  void destroy();
  // Level 0 as tightly packed rows in the texture's format, for tests (the CPU device's own copy).
  std::vector<uint8_t> read_back() const;
  bool operator==(const Texture& o) const { return s_ == o.s_; }

 private:
  friend struct Access;
  std::shared_ptr<detail::TextureState> s_;
};

class TextureView {
 public:
  TextureView() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;
  Texture texture() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::TextureViewState> s_;
};

class Sampler {
 public:
  Sampler() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::SamplerState> s_;
};

class BindGroupLayout {
 public:
  BindGroupLayout() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::BindGroupLayoutState> s_;
};

class BindGroup {
 public:
  BindGroup() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::BindGroupState> s_;
};

class PipelineLayout {
 public:
  PipelineLayout() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::PipelineLayoutState> s_;
};

class ShaderModule {
 public:
  ShaderModule() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::ShaderModuleState> s_;
};

class RenderPipeline {
 public:
  RenderPipeline() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::RenderPipelineState> s_;
};

class CommandBuffer {
 public:
  CommandBuffer() = default;
  explicit operator bool() const { return s_ != nullptr; }
  bool valid() const;
  const std::string& label() const;

 private:
  friend struct Access;
  std::shared_ptr<detail::CommandBufferState> s_;
};

struct BufferBinding {
  Buffer buffer;
  uint64_t offset = 0;
  std::optional<uint64_t> size;  // none = the rest of the buffer
};

using BindingResource = std::variant<BufferBinding, Sampler, TextureView>;

struct BindGroupEntry {
  uint32_t binding = 0;
  BindingResource resource;
};

struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

struct VertexState {
  ShaderModule module;
  std::string entry_point;
  std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
  ShaderModule module;
  std::string entry_point;
  std::vector<ColorTargetState> targets;
};

struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;  // must be set: the CPU device has no automatic layouts
  VertexState vertex;
  PrimitiveState primitive;
  std::optional<DepthStencilState> depth_stencil;
  MultisampleState multisample;
  std::optional<FragmentState> fragment;
};

struct RenderPassColorAttachment {
  TextureView view;
  std::optional<TextureView> resolve_target;
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::Store;
  Color clear_value;
};

struct RenderPassDescriptor {
  std::string label;
  std::vector<RenderPassColorAttachment> color_attachments;
};

struct TexelCopyTextureInfo {
  Texture texture;
  uint32_t mip_level = 0;
  Origin3D origin;
  TextureAspect aspect = TextureAspect::All;
};

struct SurfaceTexture {
  Texture texture;  // empty unless the status delivers one
  SurfaceStatus status = SurfaceStatus::Success;
};

class RenderPassEncoder {
 public:
  RenderPassEncoder() = default;
  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(uint32_t index, const BindGroup& group, std::span<const uint32_t> dynamic_offsets = {});
  // size none = the rest of the buffer
  void set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset = 0,
                         std::optional<uint64_t> size = std::nullopt);
  // Later draws write only pixels inside the rectangle, which must lie within the attachment; a pass
  // starts with the whole attachment.
  void set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void draw(uint32_t vertex_count, uint32_t instance_count = 1, uint32_t first_vertex = 0,
            uint32_t first_instance = 0);
  void end();

 private:
  friend struct Access;
  std::shared_ptr<detail::CommandEncoderState> s_;
  uint32_t pass_ = 0;
};

class CommandEncoder {
 public:
  CommandEncoder() = default;
  explicit operator bool() const { return s_ != nullptr; }
  RenderPassEncoder begin_render_pass(const RenderPassDescriptor& desc);
  CommandBuffer finish(std::string label = {});

 private:
  friend struct Access;
  std::shared_ptr<detail::CommandEncoderState> s_;
};

class Queue {
 public:
  Queue() = default;
  explicit operator bool() const { return s_ != nullptr; }
  void write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data);
  void write_texture(const TexelCopyTextureInfo& destination, std::span<const uint8_t> data,
                     const TexelCopyBufferLayout& layout, const Extent3D& size);
  // Runs the command buffers in order; the CPU device has finished them when this returns.
  void submit(std::span<const CommandBuffer> commands);
  void submit(const CommandBuffer& command) { submit(std::span<const CommandBuffer>(&command, 1)); }

 private:
  friend struct Access;
  std::shared_ptr<detail::DeviceState> s_;
};

class Device {
 public:
  Device() = default;
  explicit operator bool() const { return s_ != nullptr; }
  const std::string& label() const;
  Queue queue() const;
  const Limits& limits() const;
  std::vector<std::string> features() const;

  Buffer create_buffer(const BufferDescriptor& desc);
  Texture create_texture(const TextureDescriptor& desc);
  Sampler create_sampler(const SamplerDescriptor& desc = {});
  BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& desc);
  BindGroup create_bind_group(const BindGroupDescriptor& desc);
  PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& desc);
  ShaderModule create_shader_module(const ShaderModuleDescriptor& desc);
  RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& desc);
  CommandEncoder create_command_encoder(const CommandEncoderDescriptor& desc = {});

  void set_device_lost_callback(DeviceLostCallback callback);
  void set_uncaptured_error_callback(ErrorCallback callback);
  void push_error_scope(ErrorFilter filter);
  // The first error the innermost scope caught, if any; popping with no scope is itself an error.
  [[nodiscard]] std::optional<Error> pop_error_scope();

  // Loses the device: the device-lost callback runs once with Destroyed.
  void destroy();
  // Loses the device as a driver failure would (reason Unknown), for tests of the lost path.
  void simulate_loss(std::string_view message);
  bool is_lost() const;

  // The command log (off by default).
  void set_command_log(bool enabled);
  std::vector<LogEntry> take_command_log();

 private:
  friend struct Access;
  std::shared_ptr<detail::DeviceState> s_;
};

class Adapter {
 public:
  Adapter() = default;
  explicit operator bool() const { return s_ != nullptr; }
  AdapterInfo info() const;
  const Limits& limits() const;
  std::vector<std::string> features() const;
  // Fails when the descriptor asks for features or limits beyond the adapter's.
  std::future<std::expected<Device, std::string>> request_device(DeviceDescriptor desc = {});

 private:
  friend struct Access;
  std::shared_ptr<detail::AdapterState> s_;
};

class Surface {
 public:
  Surface() = default;
  explicit operator bool() const { return s_ != nullptr; }
  SurfaceCapabilities get_capabilities(const Adapter& adapter) const;
  // A configuration the capabilities do not offer, or zero size, is a validation error on the device.
  void configure(const Device& device, const SurfaceConfiguration& config);
  void unconfigure();
  [[nodiscard]] std::optional<SurfaceConfiguration> configuration() const;
  SurfaceTexture get_current_texture();
  void present();

  // Offscreen surfaces: the next acquisition reports `status` (once), so callers' handling of every
  // outcome can be tried; the last presented frame and the number of presents.
  void force_next_status(SurfaceStatus status);
  Texture last_presented() const;
  // The window lost what it showed (exposed, restored): the next present hands over the whole frame.
  void invalidate_presented();
  uint64_t present_count() const;
  // True while the window still shows the last presented frame as it was handed over: it is configured,
  // nothing was drawn into that texture since, and neither configure, invalidate_presented nor the
  // presenter's take_lost said the picture was lost. A caller whose next frame would be the same picture
  // may then leave it as it is and present nothing. Asking takes the presenter's lost news as a present
  // would (the next present hands over the whole frame).
  bool still_shows_last_present();

 private:
  friend struct Access;
  std::shared_ptr<detail::SurfaceState> s_;
};

class Instance {
 public:
  Instance() = default;
  explicit operator bool() const { return s_ != nullptr; }
  [[nodiscard]] std::expected<Surface, std::string> create_surface(SurfaceSource source);
  // Fails with no adapter when the instance has none (Backends::None).
  std::future<std::expected<Adapter, std::string>> request_adapter(const RequestAdapterOptions& options = {});

 private:
  friend struct Access;
  std::shared_ptr<detail::InstanceState> s_;
};

Instance create_instance(const InstanceDescriptor& desc = {});

}  // namespace orvl::wgpu
