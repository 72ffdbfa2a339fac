#pragma once
// What a native entry point sees. A shader module for the CPU device carries, beside its WGSL text, one
// C++ function per entry point. The device calls a vertex entry once per vertex and a fragment entry once
// per horizontal run of pixels of one triangle, so the per-pixel loop lives inside the entry point where
// the compiler can keep it tight.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <string_view>
#include <vector>

#include "orvl/platform/webgpu/cpu_path.hpp"

namespace orvl::wgpu {

struct Vec4f {
  float x = 0, y = 0, z = 0, w = 0;
};

inline constexpr uint32_t kMaxVertexLocations = 16;  // the default maxVertexAttributes
inline constexpr uint32_t kMaxVaryings = 16;         // the default maxInterStageShaderVariables
inline constexpr uint32_t kMaxBindGroups = 4;        // the default maxBindGroups
inline constexpr uint32_t kMaxNativeBindings = 8;    // bindings per group a native entry point can read

enum class Interpolation : uint8_t {
  Perspective,  // the WGSL default
  Linear,
  Flat,  // taken from the triangle's first vertex
};

// Pixel layouts a native sampler can read.
enum class TexelLayout : uint8_t { Rgba8, Bgra8, R8, Rgba8Srgb, Bgra8Srgb };

// A texture as a fragment entry reads it: level 0 of a 2D texture.
struct TextureData {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t row_bytes = 0;
  TexelLayout layout = TexelLayout::Rgba8;
};

enum class NativeAddress : uint8_t { ClampToEdge, Repeat, MirrorRepeat };

struct SamplerData {
  NativeAddress address_u = NativeAddress::ClampToEdge;
  NativeAddress address_v = NativeAddress::ClampToEdge;
  bool linear_mag = false;
  bool linear_min = false;
};

// The resources bound for one draw, resolved to plain pointers once per draw.
struct BindingData {
  const std::byte* buffer = nullptr;  // uniform or storage buffer contents at the binding's offset
  std::size_t buffer_size = 0;
  TextureData texture;
  SamplerData sampler;
};

struct Resources {
  std::array<std::array<BindingData, kMaxNativeBindings>, kMaxBindGroups> groups{};

  const BindingData& at(uint32_t group, uint32_t binding) const { return groups[group][binding]; }
};

// Reads the texel at integer coordinates, already clamped into the texture, as unorm floats.
Vec4f load_texel(const TextureData& t, uint32_t x, uint32_t y);
// textureSample on level 0 with the sampler's address modes; the magnification filter decides between
// nearest and linear (the textures here have one level, so the two filters only differ when they differ).
Vec4f sample_texture_general(const TextureData& t, const SamplerData& s, float u, float v);

namespace native_detail {
// floor for values already held within +-1e7 (cheaper than the library call on baseline x86-64).
inline int32_t floor_i(float v) {
  const auto i = static_cast<int32_t>(v);
  return static_cast<float>(i) > v ? i - 1 : i;
}
inline int32_t clamp_i(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }
// The four texels and weights (already divided by 255) of a clamp-to-edge bilinear read at texel
// coordinates (gx, gy) held within +-1e7.
struct BilinearTaps {
  const uint8_t* r0;  // row y0
  const uint8_t* r1;  // row y1
  int32_t x0, x1;
  float w00, w10, w01, w11;
};
inline BilinearTaps bilinear_taps(const TextureData& t, float gx, float gy) {
  const int32_t bx = floor_i(gx), by = floor_i(gy);
  const float ax = gx - static_cast<float>(bx), ay = gy - static_cast<float>(by);
  const int32_t wm = static_cast<int32_t>(t.width) - 1, hm = static_cast<int32_t>(t.height) - 1;
  const int32_t x0 = clamp_i(bx, wm), x1 = clamp_i(bx + 1, wm), y0 = clamp_i(by, hm), y1 = clamp_i(by + 1, hm);
  constexpr float k = 1.0f / 255.0f;
  return {t.pixels + static_cast<std::size_t>(y0) * t.row_bytes, t.pixels + static_cast<std::size_t>(y1) * t.row_bytes,
          x0, x1, (1 - ax) * (1 - ay) * k, ax * (1 - ay) * k, (1 - ax) * ay * k, ax * ay * k};
}
}  // namespace native_detail

// True when sample_texture_fast may stand in for sample_texture: clamp-to-edge, linear, 8-bit RGBA or BGRA.
inline bool fast_sampling(const TextureData& t, const SamplerData& s) {
  return s.linear_mag && s.address_u == NativeAddress::ClampToEdge && s.address_v == NativeAddress::ClampToEdge &&
         t.pixels && (t.layout == TexelLayout::Rgba8 || t.layout == TexelLayout::Bgra8);
}

// The bilinear read of sample_texture for a texture and sampler that pass fast_sampling, at texel
// coordinates (gx, gy) = (u * width - 0.5, v * height - 0.5) held within +-1e7.
inline __m128 sample_texture_fast(const TextureData& t, float gx, float gy) {
  using namespace native_detail;
  const auto [r0, r1, x0, x1, w00, w10, w01, w11] = bilinear_taps(t, gx, gy);
  auto texel = [](const uint8_t* p) {
    int32_t bits;
    std::memcpy(&bits, p, 4);
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z));
  };
  __m128 c = _mm_mul_ps(texel(r0 + 4 * x0), _mm_set1_ps(w00));
  c = _mm_add_ps(c, _mm_mul_ps(texel(r0 + 4 * x1), _mm_set1_ps(w10)));
  c = _mm_add_ps(c, _mm_mul_ps(texel(r1 + 4 * x0), _mm_set1_ps(w01)));
  c = _mm_add_ps(c, _mm_mul_ps(texel(r1 + 4 * x1), _mm_set1_ps(w11)));
  if (t.layout == TexelLayout::Bgra8) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
  return c;
}

// sample_texture as four lanes r, g, b, a. The common case stays inline: clamp-to-edge, linear, an 8-bit
// RGBA, BGRA or R texture; everything else goes through sample_texture_general.
inline __m128 sample_texture_m128(const TextureData& t, const SamplerData& s, float u, float v) {
  using namespace native_detail;
  const bool fast = s.linear_mag && s.address_u == NativeAddress::ClampToEdge &&
                    s.address_v == NativeAddress::ClampToEdge && t.pixels &&
                    (t.layout == TexelLayout::Rgba8 || t.layout == TexelLayout::Bgra8 || t.layout == TexelLayout::R8);
  const float gx = u * static_cast<float>(t.width) - 0.5f, gy = v * static_cast<float>(t.height) - 0.5f;
  if (!fast || !(gx > -1e7f && gx < 1e7f && gy > -1e7f && gy < 1e7f)) {
    const Vec4f r = sample_texture_general(t, s, u, v);
    return _mm_set_ps(r.w, r.z, r.y, r.x);
  }
  if (t.layout != TexelLayout::R8) return sample_texture_fast(t, gx, gy);
  const auto [r0, r1, x0, x1, w00, w10, w01, w11] = bilinear_taps(t, gx, gy);
  return _mm_set_ps(1.0f, 0.0f, 0.0f, r0[x0] * w00 + r0[x1] * w10 + r1[x0] * w01 + r1[x1] * w11);
}

inline Vec4f sample_texture(const TextureData& t, const SamplerData& s, float u, float v) {
  alignas(16) float o[4];
  _mm_store_ps(o, sample_texture_m128(t, s, u, v));
  return {o[0], o[1], o[2], o[3]};
}

struct VertexInput {
  uint32_t vertex_index = 0;
  uint32_t instance_index = 0;
  const Vec4f* location = nullptr;  // kMaxVertexLocations attribute values
  const Resources* resources = nullptr;
};

struct VertexOutput {
  Vec4f position;                          // clip space
  std::array<Vec4f, kMaxVaryings> varying; // by location
};

// What a fragment entry works out once for all the spans of one rectangle prim in one tile instead of
// once per row (see NativeFragmentEntry::prepare); the layout inside is the entry's own.
struct alignas(32) SpanSetup {
  std::byte bytes[256];
};

struct SpanWritten;

// One run of pixels of one triangle on one row. Pixel i has its centre at (x + i + 0.5, y + 0.5); its
// interpolated varyings are varying[k] + i * step[k] (flat ones have a zero step).
struct FragmentSpan {
  // Where: the first pixel and the pixels of the span.
  int32_t x = 0;
  int32_t y = 0;
  uint32_t count = 0;
  // What the pixels are shaded from: the varyings at the first pixel and their step along x, the bound
  // resources.
  const Vec4f* varying = nullptr;
  const Vec4f* step = nullptr;
  const Resources* resources = nullptr;
  // Where the outputs go: count outputs, one per pixel (location 0).
  Vec4f* out = nullptr;
  // The pixels wanted: outputs outside [from, to) are neither read nor kept (a later opaque prim hides
  // them), so the loop need not shade them; pixel i keeps its position and varyings whatever the window.
  // The returned ranges then lie within it.
  uint32_t from = 0;
  uint32_t to = UINT32_MAX;
  // Null, or what the entry's prepare made of a span of the same prim (NativeFragmentEntry::prepare says
  // what the two have in common); the loop gives the same bits with it as without.
  const SpanSetup* setup = nullptr;
  // Several rows of one rectangle in one call, for an entry whose loop takes them
  // (NativeFragmentEntry::shades_rows): row r, 0 <= r < rows, lies at y + r with the span's x, count and
  // step; its varyings start at varying + r * row_varyings, its outputs at out + r * row_stride, and
  // what it wrote goes to written[r]. The window [from, to) holds for every row of the call alike (the
  // device shades the visible pieces of a band of rows under opaque covers this way). One row: the span
  // alone, its result returned.
  uint32_t rows = 1;
  uint32_t row_varyings = 0;
  uint32_t row_stride = 0;
  SpanWritten* written = nullptr;
};

// Pixels outside [begin, end) were not written; their output is (0, 0, 0, 0). Outputs in
// [same_begin, same_end), a part of [begin, end), are all equal (the inside of a flat shape), which lets
// the device blend them as one colour; every output is written all the same.
struct SpanWritten {
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t same_begin = 0;
  uint32_t same_end = 0;
};

using VertexFn = void (*)(const VertexInput&, VertexOutput&);
using FragmentFn = SpanWritten (*)(const FragmentSpan&);

// A half-open rectangle of pixels.
struct PixelRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// An axis-aligned rectangle's varyings as the device interpolates them: slot k at the pixel centre
// (cx, cy) is value[k] + ddx[k] * (cx - rx) + ddy[k] * (cy - ry), rounded to floats on the way (flat
// slots have zero ddx and ddy).
struct FragmentPlanes {
  const Vec4f* value = nullptr;
  const Vec4f* ddx = nullptr;
  const Vec4f* ddy = nullptr;
  float rx = 0, ry = 0;
  const Resources* resources = nullptr;
};

// The pixels of `box` (the rectangle's own) at which the entry's output has an alpha of exactly 1, or
// an empty rectangle. It may leave opaque pixels out, never take in one that is not.
using OpaqueFn = PixelRect (*)(const FragmentPlanes&, const PixelRect& box);

// Fills `setup` from one span of a prim for the entry's loop to use on the prim's other spans; false:
// nothing to gain, the spans go without. It reads neither the span's y nor its window nor any varying
// component outside the entry's prepare_reads.
using PrepareFn = bool (*)(const FragmentSpan& first, SpanSetup& setup);

enum class NativeBindingKind : uint8_t { UniformBuffer, FloatTexture, FilteringSampler };

// A resource an entry point reads, so pipelines can be checked against their layouts.
struct NativeBinding {
  uint32_t group = 0;
  uint32_t binding = 0;
  NativeBindingKind kind = NativeBindingKind::UniformBuffer;
};

struct NativeVertexEntry {
  std::string_view name;
  VertexFn fn = nullptr;
  std::vector<uint32_t> locations;        // vertex input locations read (four floats each)
  std::vector<Interpolation> varyings;    // one per output location 0..n-1
  std::vector<NativeBinding> bindings;
};

// The fields in groups: what the entry is, its loops, what lets the device skip pixels, and what the rows
// of a rectangle share. The first eight keep their order: module tables list them in place.
struct NativeFragmentEntry {
  // What it is: its name, the input locations 0..n-1 it reads, the resources it reads.
  std::string_view name;
  FragmentFn fn = nullptr;     // the loop at four lanes, run on every processor
  uint32_t varying_count = 0;
  std::vector<NativeBinding> bindings;
  // Its loops at the wider lane widths, with the same bits; chosen once by loop().
  FragmentFn fn_avx2 = nullptr;    // AVX2, run by devices on that path; null = fn only
  FragmentFn fn_avx512 = nullptr;  // AVX-512, run on that path; null = the AVX2 one
  // What lets the device shade fewer pixels:
  // how far from its own position the entry reads the texture at group 1, binding 0, in texels of that
  // texture, the position being the pixel centre mapped in proportion onto the texture and the bilinear
  // footprint not counted; negative: anywhere. Lets the device shade again only the pixels over texels
  // that changed.
  float near_reach = -1;
  // The entry returns that texture's texel at its own position unchanged, so on a target of the
  // texture's size and format a draw covering every pixel is a copy.
  bool copies_texture = false;
  // Where a rectangle drawn by the entry is opaque, so that a device blending premultiplied colours need
  // not shade what lies under it there; null: nowhere known.
  OpaqueFn opaque = nullptr;
  // What the rows of a rectangle share. They differ only in y and the varyings' y part, so a loop's work
  // that depends on neither (its bounds along x, its flat inputs, a gradient's direction) can be done
  // once per prim and tile: the device calls prepare with the prim's first span in the tile and, when it
  // returns true, hands its setup with every span of the prim there. It does so only when those spans
  // all have the first one's x, count, step and resources, and the same bits in the varying components
  // prepare_reads names (bit 4 * slot + component, x to w); their y and window change. One function
  // serves every lane width. Null: every span does all its own set-up.
  PrepareFn prepare = nullptr;
  uint64_t prepare_reads = 0;
  // The loops take several rows of a rectangle in one call (FragmentSpan::rows), so the set-up that
  // depends on neither the row nor the varyings is done once for them.
  bool shades_rows = false;

  // The loop a device on `path` runs: the one choice between the widths, made when a pipeline is created.
  // The widest one the path offers (a path runs every narrower one too).
  FragmentFn loop(CpuPath path) const {
    if (path >= CpuPath::Avx512 && fn_avx512) return fn_avx512;
    return path >= CpuPath::Avx2 && fn_avx2 ? fn_avx2 : fn;
  }
};

struct NativeModule {
  std::vector<NativeVertexEntry> vertex;
  std::vector<NativeFragmentEntry> fragment;
};

}  // namespace orvl::wgpu
