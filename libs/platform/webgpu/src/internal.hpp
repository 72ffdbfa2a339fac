#pragma once
// The CPU device's object states behind the public handles.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvl/platform/webgpu/webgpu.hpp"

namespace orvl::wgpu {

// Messages with "{}" placeholders filled in order (the standard library here has no std::format yet).
inline void strf_next(std::ostringstream& o, std::string_view& pat) { o << pat; pat = {}; }
template <class T, class... R>
void strf_next(std::ostringstream& o, std::string_view& pat, const T& v, const R&... rest) {
  const auto at = pat.find("{}");
  if (at == std::string_view::npos) {
    o << pat;
    pat = {};
    return;
  }
  o << pat.substr(0, at);
  if constexpr (std::is_same_v<T, uint8_t>) o << unsigned(v); else o << v;
  pat.remove_prefix(at + 2);
  strf_next(o, pat, rest...);
}
template <class... A>
std::string strf(std::string_view pat, const A&... args) {
  std::ostringstream o;
  strf_next(o, pat, args...);
  return o.str();
}

struct Access {
  template <class H>
  static auto& state(H& h) {
    return h.s_;
  }
  template <class H>
  static const auto& state(const H& h) {
    return h.s_;
  }
  template <class H, class S>
  static H make(std::shared_ptr<S> s) {
    H h;
    h.s_ = std::move(s);
    return h;
  }
  static RenderPassEncoder make_pass(std::shared_ptr<detail::CommandEncoderState> s, uint32_t pass) {
    RenderPassEncoder p;
    p.s_ = std::move(s);
    p.pass_ = pass;
    return p;
  }
  static uint32_t pass_index(const RenderPassEncoder& p) { return p.pass_; }
};

namespace detail {

// The processors this process may run on (its affinity mask), at least 1; cpus_<system>.cpp.
uint32_t usable_cpus();

// A label as messages name it.
inline std::string quoted(const std::string& label) {
  return label.empty() ? std::string("(unlabelled)") : "\"" + label + "\"";
}

// The label of a null handle.
inline const std::string& no_label() {
  static const std::string empty;
  return empty;
}

// The floats of a vertex attribute of format f.
inline uint32_t components(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return 1;
    case VertexFormat::Float32x2: return 2;
    case VertexFormat::Float32x3: return 3;
    case VertexFormat::Float32x4: return 4;
  }
  return 4;
}

// A number no other object of this process has had: identities that survive an object's address being
// reused after it is freed.
uint64_t next_serial();

// A small pool of worker threads; parallel_for hands out indices until all are done, the caller working
// alongside the workers. A frame's passes follow one another within a few hundred microseconds, so a
// worker that has finished stays awake that long before it sleeps, and the caller waits for the last
// worker awake too: a futex wake-up costs tens of microseconds on each side of every pass. Not with more
// threads than processors, where the spinning would take a processor from a thread with work.
class ThreadPool {
 public:
  explicit ThreadPool(uint32_t workers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  void parallel_for(uint32_t count, const std::function<void(uint32_t index, uint32_t worker)>& fn);
  uint32_t size() const { return static_cast<uint32_t>(threads_.size()) + 1; }

 private:
  void run(uint32_t worker);
  std::vector<std::thread> threads_;  // started last, in the constructor's body
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  // Each thread's share of a job's indices, one contiguous run each, on cache lines of their own.
  struct alignas(64) Share {
    std::atomic<uint32_t> next{0};
    uint32_t end = 0;
  };
  void work(uint32_t worker, const std::function<void(uint32_t, uint32_t)>& fn);
  const std::function<void(uint32_t, uint32_t)>* job_ = nullptr;
  std::unique_ptr<Share[]> shares_;  // size(); set under mutex_ before a job is published
  std::atomic<uint32_t> active_{0};      // workers inside the job; raised under mutex_
  std::atomic<uint64_t> generation_{0};  // changed under mutex_, read without it while spinning
  uint32_t sleeping_ = 0;                // workers waiting on wake_, under mutex_
  bool stop_ = false;
  const bool spin_;  // whether to stay awake at all: no more threads than processors
};

struct InstanceState {
  InstanceDescriptor desc;
};

struct AdapterState {
  std::shared_ptr<InstanceState> instance;
  Limits limits;
};

struct ErrorScope {
  ErrorFilter filter;
  std::optional<Error> error;
};

struct DeviceState {
  std::string label;
  Limits limits;
  CpuPath cpu_path = CpuPath::Baseline;  // the instruction set its loops use
  bool hide_covered = true;              // leave out pixels a later opaque prim covers
  std::unique_ptr<ThreadPool> pool;
  std::mutex mutex;         // guards callbacks, scopes, the log and the lost flag
  std::mutex submit_mutex;  // one submission at a time owns the thread pool
  std::vector<std::shared_ptr<struct TileWorker>> tile_workers;  // one per pool thread, under submit_mutex
  std::vector<uint8_t> pass_inputs;  // a submitted pass's inputs while they are compared, under submit_mutex
  DeviceLostCallback lost_callback;
  ErrorCallback error_callback;
  std::vector<ErrorScope> scopes;
  bool lost = false;
  bool logging = false;
  std::vector<LogEntry> log;

  void report(ErrorType type, std::string message);
  void lose(DeviceLostReason reason, std::string_view message);
  bool is_lost();
  void append_log(LogEntry entry);
};

struct BufferState {
  std::shared_ptr<DeviceState> device;
  std::string label;
  uint64_t size = 0;
  Flags usage = 0;
  bool valid = false;
  bool destroyed = false;
  bool mapped = false;
  std::vector<uint8_t> data;
};

struct PassShading;

struct TextureState {
  std::shared_ptr<DeviceState> device;
  std::string label;
  TextureDescriptor desc;
  bool valid = false;
  bool destroyed = false;
  uint32_t row_bytes = 0;
  std::vector<uint8_t> data;  // level 0, layer 0, tightly packed rows
  uint64_t serial = next_serial();  // identity in pass inputs
  uint64_t version = 0;             // bumped whenever the contents change
  // Everything the pass that produced the current contents read (see pass_inputs); empty when the contents
  // came from anywhere else. A pass whose inputs equal these would write the same pixels again.
  std::vector<uint8_t> made_by;
  // Per 64 x 64 tile, the version at which its texels last changed; empty: every tile at `version`.
  std::vector<uint64_t> tile_changed;
  // What the pass that produced the current contents shaded, tile by tile; none when the contents came
  // from anywhere else. A tile whose inputs equal its record's would be shaded to the same pixels.
  std::unique_ptr<PassShading> shading;
  // The record the next pass into this texture fills, kept with its storage from the pass before last
  // (a pass's prims and planes run to a megabyte, which would otherwise be allocated and faulted in anew).
  std::unique_ptr<PassShading> next_shading;

  uint32_t tiles_x() const;
  uint32_t tiles_y() const;
  // The contents changed at `version` (already bumped) in texels [x0, x1) x [y0, y1).
  void mark_changed(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
};

struct TextureViewState {
  std::shared_ptr<TextureState> texture;
  std::string label;
  TextureFormat format = TextureFormat::Undefined;
  bool valid = false;
};

struct SamplerState {
  uint64_t serial = next_serial();
  std::string label;
  SamplerDescriptor desc;
  SamplerData native;
  bool valid = false;
};

struct BindGroupLayoutState {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
  bool valid = false;
  const BindGroupLayoutEntry* find(uint32_t binding) const;
};

struct BoundEntry {
  uint32_t binding = 0;
  std::shared_ptr<BufferState> buffer;
  uint64_t offset = 0, size = 0;
  std::shared_ptr<TextureViewState> view;
  std::shared_ptr<SamplerState> sampler;
};

struct BindGroupState {
  std::string label;
  std::shared_ptr<BindGroupLayoutState> layout;
  std::vector<BoundEntry> entries;
  bool valid = false;
};

struct PipelineLayoutState {
  std::string label;
  std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
  bool valid = false;
};

struct ShaderModuleState {
  std::string label;
  const NativeModule* native = nullptr;
  bool valid = false;
};

struct AttributeSource {
  bool present = false;
  uint32_t slot = 0;
  uint64_t offset = 0;
  uint32_t components = 4;
};

struct RenderPipelineState {
  uint64_t serial = next_serial();
  std::string label;
  bool valid = false;
  std::shared_ptr<PipelineLayoutState> layout;
  const NativeVertexEntry* vertex = nullptr;
  const NativeFragmentEntry* fragment = nullptr;
  FragmentFn shade = nullptr;            // the fragment entry's loop for the device's path
  CpuPath cpu_path = CpuPath::Baseline;  // the device's path, for the blending loops
  std::vector<VertexBufferLayout> buffers;
  std::array<AttributeSource, kMaxVertexLocations> attributes{};
  PrimitiveState primitive;
  TextureFormat target_format = TextureFormat::Undefined;
  std::optional<BlendState> blend;
  Flags write_mask = ColorWrite::All;
  bool hide_covered = true;  // the device's choice
};

struct VertexBinding {
  std::shared_ptr<BufferState> buffer;
  uint64_t offset = 0, size = 0;
};

// A pass's scissor rectangle in target pixels; draws outside it write nothing.
struct ScissorRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool set = false;  // false: the whole target
};

struct DrawCommand {
  std::shared_ptr<RenderPipelineState> pipeline;
  ScissorRect scissor;
  std::array<std::shared_ptr<BindGroupState>, kMaxBindGroups> groups{};
  std::array<VertexBinding, 8> vertex_buffers{};
  uint32_t vertex_count = 0, instance_count = 0, first_vertex = 0, first_instance = 0;
};

struct PassRecord {
  std::string label;
  std::shared_ptr<TextureViewState> target;
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::Store;
  Color clear_value;
  std::vector<DrawCommand> draws;
  bool ended = false;
  // state while recording
  DrawCommand current;
};

struct CommandEncoderState {
  std::shared_ptr<DeviceState> device;
  std::string label;
  std::vector<PassRecord> passes;
  std::optional<std::string> error;  // the first encoding error; reported at finish
  bool finished = false;
  bool pass_open = false;
  void fail(std::string message) {
    if (!error) error = std::move(message);
  }
};

struct CommandBufferState {
  std::shared_ptr<DeviceState> device;
  std::string label;
  std::vector<PassRecord> passes;
  bool valid = false;
  bool submitted = false;
};

struct SurfaceState {
  std::shared_ptr<InstanceState> instance;
  SurfaceSource source;
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
  std::optional<SurfaceConfiguration> config;
  std::shared_ptr<DeviceState> device;
  std::vector<Texture> ring;
  uint32_t ring_next = 0;
  Texture acquired;
  Texture last_presented;
  uint64_t presents = 0;
  // What the presenter was last handed, to find the rows a new frame changes; empty: nothing is known
  // to be on screen.
  std::vector<uint8_t> shown;
  // The ring's textures known to hold exactly `shown`, each at the version it had when that was found. A
  // frame whose passes were all reused leaves its texture at that version, and then it is handed over
  // and compared not at all: at rest, comparing the whole frame was a third of the launcher's time.
  struct SameAsShown {
    uint64_t serial = 0, version = 0;
  };
  std::vector<SameAsShown> same_as_shown;
  std::optional<SurfaceStatus> forced;
  // last_presented's version when it was presented; none while the window is not known to show it.
  std::optional<uint64_t> shown_version;

  // Nothing is known to be on screen any more: the next present hands over the whole frame.
  void forget_shown() {
    shown.clear();
    same_as_shown.clear();
    shown_version.reset();
  }
};

// ---- pass execution: what the kernels fill and the executor reads -------------------------------------

constexpr int32_t kTileW = 64;
constexpr int32_t kTileH = 64;
constexpr int64_t kSub = 256;  // sub-pixel steps per pixel

enum class BlendKind : uint8_t { Replace, Premultiplied, General };

// A blend loop over a row of 8-bit tile levels: outputs [from, to) into pixels [from, to).
using LevelRowFn = void (*)(uint8_t* row, const Vec4f* out, uint32_t from, uint32_t to);
// The same for one colour over pixels [from, to).
using LevelColourFn = void (*)(uint8_t* row, const Vec4f& colour, uint32_t from, uint32_t to);

struct DrawSetup {
  const RenderPipelineState* pipeline = nullptr;
  Resources resources;
  BlendKind blend = BlendKind::Replace;
  bool all_channels = true;  // every channel written
  uint32_t varyings = 0;  // fragment inputs
  std::array<bool, kMaxVaryings> flat{};
  // The blend loops at the pipeline's lane width, chosen once per draw rather than once per span.
  LevelRowFn blend_levels = nullptr;    // premultiplied
  LevelRowFn replace_levels = nullptr;  // dst = src
  LevelColourFn blend_colour = nullptr; // premultiplied, one colour
  void (*fill_levels)(uint8_t* row, uint32_t pixel, uint32_t from, uint32_t to) = nullptr;  // one opaque colour
};

// A primitive ready to rasterise: either an axis-aligned rectangle or a triangle with three edges. Its
// pixels depend on nothing but these fields (draw and plane aside), its planes and its draw.
struct Prim {
  uint32_t draw = 0;
  bool rect = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixel bounding box, half-open, inside the target
  // Triangle edges: inside when a * px + b * py + c >= bias, px and py the pixel centre in sub-pixels.
  std::array<int64_t, 3> ea{}, eb{}, ec{}, ebias{};
  uint32_t plane = 0;  // offset of 3 * varyings Vec4f: value at (rx, ry), d/dx, d/dy
  float rx = 0, ry = 0;
  // Pixels where the prim's result does not depend on the target's (an opaque colour blended
  // premultiplied, or any colour replacing), so earlier prims need not be shaded there; a rectangle's
  // only, and cut to its box where it is used (a scissor may cut the box after).
  PixelRect opaque;
};

struct PassScratch {
  std::vector<DrawSetup> draws;
  std::vector<Prim> prims;
  std::vector<Vec4f> planes;
  // Per tile, row by row, the prims touching it in order: tile i's are bin_prims[bin_start[i],
  // bin_start[i + 1]). One array rather than a vector a tile: a pass's few thousand entries then lie
  // together, where a vector each scattered them over the heap, a cache miss for most of them.
  std::vector<uint32_t> bin_start;  // the tiles' count plus one, or empty before the first pass
  std::vector<uint32_t> bin_prims;
  std::vector<uint32_t> first_prim;  // per draw, its first prim; one more entry: the prims' count

  std::span<const uint32_t> bin(uint32_t tile) const {
    return {bin_prims.data() + bin_start[tile], bin_start[tile + 1] - bin_start[tile]};
  }
  std::size_t tiles() const { return bin_start.empty() ? 0 : bin_start.size() - 1; }
};

struct TargetInfo {
  TextureState* texture;
  TextureFormat format;
  uint32_t width, height;
  uint32_t channels;  // 4, or 1 for R8
  bool bgra, srgb;
};
TargetInfo target_info(TextureState& texture, TextureFormat view_format);

// How a tile begins before its prims are drawn: the pass's load op on the target, or, with `source`, the
// texels of another texture of the target's size and format (a 1:1 copy standing in for a blit).
struct TileStart {
  const TargetInfo* source = nullptr;
};

// A texture read only near the fragment's own position (mapped in proportion onto the texture): a change
// to it reaches only the target tiles over the changed texels.
struct NearRead {
  const TextureState* texture = nullptr;  // for the pass being run; not kept across passes
  uint64_t serial = 0;
  uint64_t version = 0;  // the texture's version when the pass ran
  float reach = 0;       // texels beyond the mapped position, the bilinear footprint aside
};

// What a draw's fragments depend on besides their prims: the pipeline, the bound buffers' bytes, the
// identity (and, unless read near, the version) of every bound texture, the samplers.
struct DrawKey {
  std::vector<uint8_t> bytes;
  std::optional<NearRead> near;
  // What its prims depend on besides the key and the target's size: its counts and firsts, its scissor and
  // the bytes of the vertex-buffer ranges it reads.
  std::vector<uint8_t> geometry;
};

// Everything one pass shaded, kept with its target so that the next pass into it shades only the tiles
// whose inputs differ.
struct PassShading {
  PassScratch scratch;
  std::vector<uint8_t> pass_key;  // the target's size and format, the ops, the clear value
  std::vector<DrawKey> keys;      // one per draw
  std::optional<NearRead> copy;   // every tile starts as this texture's texels (the first draw was a 1:1 blit)
};

// Appends to `out` everything a pass's pixels depend on: the target's size, format, load and store ops
// and clear value (with the target's own contents when it loads them), and for each draw the pipeline,
// the draw's counts, the bytes of the vertex-buffer ranges it reads, the bound buffers' bytes and the
// identity and version of every bound texture and sampler.
void pass_inputs(const PassRecord& pass, std::vector<uint8_t>& out);

// The part of pass_inputs that concerns the whole pass: the target's size and format, the ops, the clear value.
void pass_key(const PassRecord& pass, std::vector<uint8_t>& out);
// What a draw's fragments and prims depend on (see DrawKey).
void draw_key(const DrawCommand& d, DrawKey& key);

// Runs one recorded pass on the CPU, shading only the tiles whose inputs differ from those that made the
// target's current pixels, and bumps the target's version when a pixel changed. With `reuse` the target
// already holds what the pass would draw: the pass is logged as usual (marked reused) and nothing is shaded.
void execute_pass(DeviceState& device, const PassRecord& pass, bool reuse = false);

}  // namespace detail
}  // namespace orvl::wgpu
