// Adaptors between the CPU device's native entry-point interface and the per-pixel twins: vertex
// attributes become the WGSL input structs, varyings travel in location slots, and each fragment twin
// runs over a whole span, skipped where the instance's bounds leave nothing to draw.

#include "orvl_gpu/shader/shader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "orvl_gpu/shader/twins.hpp"

extern "C" const unsigned char orvl_shader_wgsl[];
extern "C" const std::size_t orvl_shader_wgsl_size;

namespace orvl::shader {

std::string_view wgsl_source() {
  return {reinterpret_cast<const char*>(orvl_shader_wgsl), orvl_shader_wgsl_size};
}

namespace {

using wgpu::FragmentSpan;
using wgpu::Interpolation;
using wgpu::NativeBinding;
using wgpu::NativeBindingKind;
using wgpu::SpanWritten;
using wgpu::Vec4f;
using wgpu::VertexInput;
using wgpu::VertexOutput;

inline vec4 v4(const Vec4f& v) { return {v.x, v.y, v.z, v.w}; }
inline Vec4f w4(const vec4& v) { return {v.x, v.y, v.z, v.w}; }
inline Vec4f w2(const vec2& v) { return {v.x, v.y, 0, 0}; }

Scope scope_of(const wgpu::Resources* r) {
  Scope m;
  const wgpu::BindingData& g = r->at(0, 0);
  if (g.buffer && g.buffer_size >= sizeof(vec4)) std::memcpy(&m.screen, g.buffer, sizeof(vec4));
  m.icon_tex = &r->at(0, 1).texture;
  m.icon_sampler = r->at(0, 2).sampler;
  m.image_tex = &r->at(1, 0).texture;
  return m;
}

// The pixels of the span whose centres can lie inside the bounds (x0, y0, x1, y1); clip_cover is zero
// everywhere else, and so is every output of the entry points that multiply by it. The range is a
// conservative superset: the twins still apply clip_cover to each pixel.
SpanWritten within_bounds(const FragmentSpan& s, const Vec4f& b) {
  const double cy = s.y + 0.5;
  if (!(b.x <= b.z && b.y <= cy && cy <= b.w)) return {0, 0};
  const double lo = std::floor(double(b.x) - s.x - 0.5);
  const double hi = std::ceil(double(b.z) - s.x - 0.5) + 1.0;
  const double n = s.count;
  const auto begin = static_cast<uint32_t>(std::clamp(lo, 0.0, n));
  const auto end = static_cast<uint32_t>(std::clamp(hi, 0.0, n));
  return {begin, std::max(begin, end)};
}

inline vec4 frag_position(const FragmentSpan& s, uint32_t i) {
  return {static_cast<float>(s.x) + static_cast<float>(i) + 0.5f, static_cast<float>(s.y) + 0.5f, 0.0f, 1.0f};
}

inline vec2 interpolated2(const FragmentSpan& s, uint32_t slot, uint32_t i) {
  const float fi = static_cast<float>(i);
  return {s.varying[slot].x + fi * s.step[slot].x, s.varying[slot].y + fi * s.step[slot].y};
}

// ---- vertex adaptors ----------------------------------------------------------------------------------

RectIn rect_in(const VertexInput& in) {
  const Vec4f* l = in.location;
  return {v4(l[0]), v4(l[1]), v4(l[2]), v4(l[3]), v4(l[4]), v4(l[5]), v4(l[6])};
}
IconIn icon_in(const VertexInput& in) {
  const Vec4f* l = in.location;
  return {v4(l[0]), v4(l[1]), v4(l[2]), v4(l[3]), v4(l[4])};
}

void put_rect(const RectOut& o, VertexOutput& out) {
  out.position = w4(o.position);
  out.varying[0] = w2(o.px);
  out.varying[1] = w4(o.rect);
  out.varying[2] = w4(o.fill);
  out.varying[3] = w4(o.border);
  out.varying[4] = w4(o.params);
  out.varying[5] = w4(o.bounds);
  out.varying[6] = w4(o.fill2);
  out.varying[7] = w4(o.grad);
}

void native_vs_rect(const VertexInput& in, VertexOutput& out) {
  put_rect(vs_rect(scope_of(in.resources), in.vertex_index, rect_in(in)), out);
}

void native_vs_path(const VertexInput& in, VertexOutput& out) {
  const Vec4f* l = in.location;
  const PathOut o = vs_path(scope_of(in.resources), in.vertex_index, {v4(l[0]), v4(l[1]), v4(l[2]), v4(l[3])});
  out.position = w4(o.position);
  out.varying[0] = w2(o.px);
  out.varying[1] = w4(o.a);
  out.varying[2] = w4(o.b);
  out.varying[3] = w4(o.color);
  out.varying[4] = w4(o.bounds);
}

void put_icon(const IconOut& o, VertexOutput& out) {
  out.position = w4(o.position);
  out.varying[0] = w2(o.uv);
  out.varying[1] = w4(o.tint);
  out.varying[2] = w4(o.bounds);
}

void native_vs_icon(const VertexInput& in, VertexOutput& out) {
  put_icon(vs_icon(scope_of(in.resources), in.vertex_index, icon_in(in)), out);
}

void native_vs_glyph(const VertexInput& in, VertexOutput& out) {
  put_icon(vs_glyph(scope_of(in.resources), in.vertex_index, icon_in(in)), out);
}

void native_vs_image(const VertexInput& in, VertexOutput& out) {
  const ImageOut o = vs_image(scope_of(in.resources), in.vertex_index, icon_in(in));
  out.position = w4(o.position);
  out.varying[0] = w2(o.px);
  out.varying[1] = w2(o.uv);
  out.varying[2] = w4(o.rect);
  out.varying[3] = w4(o.tint);
  out.varying[4] = {o.radius, 0, 0, 0};
  out.varying[5] = w4(o.bounds);
}

void native_vs_full(const VertexInput& in, VertexOutput& out) {
  const FullOut o = vs_full(in.vertex_index);
  out.position = w4(o.position);
  out.varying[0] = w2(o.uv);
}

// ---- fragment adaptors --------------------------------------------------------------------------------

RectOut rect_out_flat(const FragmentSpan& s) {
  RectOut in;
  in.rect = v4(s.varying[1]);
  in.fill = v4(s.varying[2]);
  in.border = v4(s.varying[3]);
  in.params = v4(s.varying[4]);
  in.bounds = v4(s.varying[5]);
  in.fill2 = v4(s.varying[6]);
  in.grad = v4(s.varying[7]);
  return in;
}

template <int Fill, bool Soft, bool Border>
uint32_t wide_rect_loop(const FragmentSpan&, const RectOut&, uint32_t begin, uint32_t) {
  return begin;
}

#include "rect_loops.inc"

SpanWritten native_fs_path(const FragmentSpan& s) {
  const SpanWritten r = within_bounds(s, s.varying[4]);
  PathOut in;
  in.a = v4(s.varying[1]);
  in.b = v4(s.varying[2]);
  in.color = v4(s.varying[3]);
  in.bounds = v4(s.varying[4]);
  for (uint32_t i = r.begin; i < r.end; ++i) {
    in.position = frag_position(s, i);
    in.px = interpolated2(s, 0, i);
    s.out[i] = w4(fs_path(in));
  }
  return r;
}

template <vec4 (*Fs)(const Scope&, const IconOut&)>
SpanWritten native_fs_icon_like(const FragmentSpan& s) {
  const SpanWritten r = within_bounds(s, s.varying[2]);
  const Scope m = scope_of(s.resources);
  IconOut in;
  in.tint = v4(s.varying[1]);
  in.bounds = v4(s.varying[2]);
  for (uint32_t i = r.begin; i < r.end; ++i) {
    in.position = frag_position(s, i);
    in.uv = interpolated2(s, 0, i);
    s.out[i] = w4(Fs(m, in));
  }
  return r;
}

SpanWritten native_fs_image(const FragmentSpan& s) {
  const SpanWritten r = within_bounds(s, s.varying[5]);
  const Scope m = scope_of(s.resources);
  ImageOut in;
  in.rect = v4(s.varying[2]);
  in.tint = v4(s.varying[3]);
  in.radius = s.varying[4].x;
  in.bounds = v4(s.varying[5]);
  for (uint32_t i = r.begin; i < r.end; ++i) {
    in.position = frag_position(s, i);
    in.px = interpolated2(s, 0, i);
    in.uv = interpolated2(s, 1, i);
    s.out[i] = w4(fs_image(m, in));
  }
  return r;
}

template <vec4 (*Fs)(const Scope&, const FullOut&)>
SpanWritten native_fs_full(const FragmentSpan& s) {
  const Scope m = scope_of(s.resources);
  FullOut in;
  for (uint32_t i = 0; i < s.count; ++i) {
    in.position = frag_position(s, i);
    in.uv = interpolated2(s, 0, i);
    s.out[i] = w4(Fs(m, in));
  }
  return {0, s.count};
}

// The blur passes read four or eight taps per pixel; these run fs_down and fs_up (and the blit) with the
// taps as four-lane vectors, summed in the twins' order.
// The bilinear reads of four pixels at once: lane j of (gx, gy) holds pixel j's texel coordinates. The
// coordinate arithmetic runs in four lanes, the texel reads one pixel at a time; every step matches
// wgpu::sample_texture_fast.
inline void sample_fast_x4(const wgpu::TextureData& t, __m128 gx, __m128 gy, __m128 out[4]) {
  const __m128i one_i = _mm_set1_epi32(1), zero_i = _mm_setzero_si128();
  auto floor_i = [](__m128 g) {
    const __m128i i = _mm_cvttps_epi32(g);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), g)));
  };
  auto clamp_i = [&](__m128i v, __m128i hi) {
    v = _mm_andnot_si128(_mm_cmpgt_epi32(zero_i, v), v);
    const __m128i over = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(over, hi), _mm_andnot_si128(over, v));
  };
  const __m128i bx = floor_i(gx), by = floor_i(gy);
  const __m128 ax = _mm_sub_ps(gx, _mm_cvtepi32_ps(bx)), ay = _mm_sub_ps(gy, _mm_cvtepi32_ps(by));
  const __m128i wm = _mm_set1_epi32(static_cast<int32_t>(t.width) - 1), hm = _mm_set1_epi32(static_cast<int32_t>(t.height) - 1);
  alignas(16) int32_t x0[4], x1[4], y0[4], y1[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(x0), clamp_i(bx, wm));
  _mm_store_si128(reinterpret_cast<__m128i*>(x1), clamp_i(_mm_add_epi32(bx, one_i), wm));
  _mm_store_si128(reinterpret_cast<__m128i*>(y0), clamp_i(by, hm));
  _mm_store_si128(reinterpret_cast<__m128i*>(y1), clamp_i(_mm_add_epi32(by, one_i), hm));
  const __m128 one = _mm_set1_ps(1.0f), k = _mm_set1_ps(1.0f / 255.0f);
  const __m128 nx = _mm_sub_ps(one, ax), ny = _mm_sub_ps(one, ay);
  alignas(16) float w00[4], w10[4], w01[4], w11[4];
  _mm_store_ps(w00, _mm_mul_ps(_mm_mul_ps(nx, ny), k));
  _mm_store_ps(w10, _mm_mul_ps(_mm_mul_ps(ax, ny), k));
  _mm_store_ps(w01, _mm_mul_ps(_mm_mul_ps(nx, ay), k));
  _mm_store_ps(w11, _mm_mul_ps(_mm_mul_ps(ax, ay), k));
  auto texel = [](const uint8_t* p) {
    int32_t bits;
    std::memcpy(&bits, p, 4);
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z));
  };
  for (int j = 0; j < 4; ++j) {
    const uint8_t* r0 = t.pixels + static_cast<std::size_t>(y0[j]) * t.row_bytes;
    const uint8_t* r1 = t.pixels + static_cast<std::size_t>(y1[j]) * t.row_bytes;
    __m128 c = _mm_mul_ps(texel(r0 + 4 * x0[j]), _mm_set1_ps(w00[j]));
    c = _mm_add_ps(c, _mm_mul_ps(texel(r0 + 4 * x1[j]), _mm_set1_ps(w10[j])));
    c = _mm_add_ps(c, _mm_mul_ps(texel(r1 + 4 * x0[j]), _mm_set1_ps(w01[j])));
    c = _mm_add_ps(c, _mm_mul_ps(texel(r1 + 4 * x1[j]), _mm_set1_ps(w11[j])));
    if (t.layout == wgpu::TexelLayout::Bgra8) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    out[j] = c;
  }
}

template <int Kind>
uint32_t wide_full_loop(const FragmentSpan&, const wgpu::TextureData&, vec2) {
  return 0;
}

#include "blur_loops.inc"

// The same loops built for AVX2, chosen when the processor has it. Two neighbouring texels of a row are
// read, widened and weighted as one eight-lane vector, and the four products are summed in the order of
// wgpu::sample_texture_fast, so both builds give the same bits. The target adds no FMA, so nothing is
// contracted either.
namespace avx2 {
#pragma GCC push_options
#pragma GCC target("avx2")

// Texels p[0] and p[1] as eight floats.
[[gnu::always_inline]] inline __m256 texel_pair(const uint8_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

[[gnu::always_inline]] inline void sample_fast_x4(const wgpu::TextureData& t, __m128 gx, __m128 gy, __m128 out[4]) {
  const __m128i one_i = _mm_set1_epi32(1), zero_i = _mm_setzero_si128();
  auto floor_i = [](__m128 g) {
    const __m128i i = _mm_cvttps_epi32(g);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), g)));
  };
  auto clamp_i = [&](__m128i v, __m128i hi) { return _mm_min_epi32(_mm_max_epi32(v, zero_i), hi); };
  const __m128i bx = floor_i(gx), by = floor_i(gy);
  const __m128 ax = _mm_sub_ps(gx, _mm_cvtepi32_ps(bx)), ay = _mm_sub_ps(gy, _mm_cvtepi32_ps(by));
  const __m128i wm = _mm_set1_epi32(static_cast<int32_t>(t.width) - 1), hm = _mm_set1_epi32(static_cast<int32_t>(t.height) - 1);
  const __m128i x0v = clamp_i(bx, wm), x1v = clamp_i(_mm_add_epi32(bx, one_i), wm);
  alignas(16) int32_t x0[4], x1[4], y0[4], y1[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(x0), x0v);
  _mm_store_si128(reinterpret_cast<__m128i*>(x1), x1v);
  _mm_store_si128(reinterpret_cast<__m128i*>(y0), clamp_i(by, hm));
  _mm_store_si128(reinterpret_cast<__m128i*>(y1), clamp_i(_mm_add_epi32(by, one_i), hm));
  const __m128 one = _mm_set1_ps(1.0f), k = _mm_set1_ps(1.0f / 255.0f);
  const __m128 nx = _mm_sub_ps(one, ax), ny = _mm_sub_ps(one, ay);
  const __m128 w00 = _mm_mul_ps(_mm_mul_ps(nx, ny), k), w10 = _mm_mul_ps(_mm_mul_ps(ax, ny), k);
  const __m128 w01 = _mm_mul_ps(_mm_mul_ps(nx, ay), k), w11 = _mm_mul_ps(_mm_mul_ps(ax, ay), k);
  const bool bgra = t.layout == wgpu::TexelLayout::Bgra8;
  const bool adjacent = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_sub_epi32(x1v, x0v), one_i)) == 0xFFFF;
  if (!adjacent) {
    // At the texture's left or right edge a clamped pair is one texel twice: read them one by one.
    alignas(16) float a00[4], a10[4], a01[4], a11[4];
    _mm_store_ps(a00, w00), _mm_store_ps(a10, w10), _mm_store_ps(a01, w01), _mm_store_ps(a11, w11);
    auto texel = [](const uint8_t* p) {
      int32_t bits;
      std::memcpy(&bits, p, 4);
      return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bits)));
    };
    for (int j = 0; j < 4; ++j) {
      const uint8_t* r0 = t.pixels + static_cast<std::size_t>(y0[j]) * t.row_bytes;
      const uint8_t* r1 = t.pixels + static_cast<std::size_t>(y1[j]) * t.row_bytes;
      __m128 c = _mm_mul_ps(texel(r0 + 4 * x0[j]), _mm_set1_ps(a00[j]));
      c = _mm_add_ps(c, _mm_mul_ps(texel(r0 + 4 * x1[j]), _mm_set1_ps(a10[j])));
      c = _mm_add_ps(c, _mm_mul_ps(texel(r1 + 4 * x0[j]), _mm_set1_ps(a01[j])));
      c = _mm_add_ps(c, _mm_mul_ps(texel(r1 + 4 * x1[j]), _mm_set1_ps(a11[j])));
      if (bgra) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
      out[j] = c;
    }
    return;
  }
  // Lane j of the weight pairs: (w00 x4 | w10 x4) for the upper row, (w01 x4 | w11 x4) for the lower.
  const __m256 top = _mm256_set_m128(w10, w00), bottom = _mm256_set_m128(w11, w01);
  auto lane = [&](int j, __m256i idx) __attribute__((always_inline)) {
    const uint8_t* r0 = t.pixels + static_cast<std::size_t>(y0[j]) * t.row_bytes + 4 * static_cast<std::size_t>(x0[j]);
    const uint8_t* r1 = t.pixels + static_cast<std::size_t>(y1[j]) * t.row_bytes + 4 * static_cast<std::size_t>(x0[j]);
    const __m256 m0 = _mm256_mul_ps(texel_pair(r0), _mm256_permutevar8x32_ps(top, idx));
    const __m256 m1 = _mm256_mul_ps(texel_pair(r1), _mm256_permutevar8x32_ps(bottom, idx));
    __m128 c = _mm_add_ps(_mm256_castps256_ps128(m0), _mm256_extractf128_ps(m0, 1));
    c = _mm_add_ps(c, _mm256_castps256_ps128(m1));
    c = _mm_add_ps(c, _mm256_extractf128_ps(m1, 1));
    if (bgra) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    out[j] = c;
  };
  lane(0, _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4));
  lane(1, _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5));
  lane(2, _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6));
  lane(3, _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7));
}

// Eight pixels' texel coordinates at once; each pixel's taps as sample_fast_x4 reads them.
[[gnu::always_inline]] inline void sample_fast_x8(const wgpu::TextureData& t, __m256 gx, __m256 gy, __m128 out[8]) {
  const __m256i one_i = _mm256_set1_epi32(1), zero_i = _mm256_setzero_si256();
  const __m256i ix = _mm256_cvttps_epi32(gx), iy = _mm256_cvttps_epi32(gy);
  const __m256i bx = _mm256_add_epi32(ix, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(ix), gx, _CMP_GT_OQ)));
  const __m256i by = _mm256_add_epi32(iy, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(iy), gy, _CMP_GT_OQ)));
  const __m256i wm = _mm256_set1_epi32(static_cast<int32_t>(t.width) - 1), hm = _mm256_set1_epi32(static_cast<int32_t>(t.height) - 1);
  auto clamp_i = [&](__m256i v, __m256i hi) __attribute__((always_inline)) {
    return _mm256_min_epi32(_mm256_max_epi32(v, zero_i), hi);
  };
  const __m256i x0v = clamp_i(bx, wm), x1v = clamp_i(_mm256_add_epi32(bx, one_i), wm);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_sub_epi32(x1v, x0v), one_i)) != -1) {
    sample_fast_x4(t, _mm256_castps256_ps128(gx), _mm256_castps256_ps128(gy), out);
    sample_fast_x4(t, _mm256_extractf128_ps(gx, 1), _mm256_extractf128_ps(gy, 1), out + 4);
    return;
  }
  const __m256 ax = _mm256_sub_ps(gx, _mm256_cvtepi32_ps(bx)), ay = _mm256_sub_ps(gy, _mm256_cvtepi32_ps(by));
  alignas(32) int32_t x0[8], y0[8], y1[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(x0), x0v);
  _mm256_store_si256(reinterpret_cast<__m256i*>(y0), clamp_i(by, hm));
  _mm256_store_si256(reinterpret_cast<__m256i*>(y1), clamp_i(_mm256_add_epi32(by, one_i), hm));
  const __m256 one = _mm256_set1_ps(1.0f), k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 nx = _mm256_sub_ps(one, ax), ny = _mm256_sub_ps(one, ay);
  const __m256 w00 = _mm256_mul_ps(_mm256_mul_ps(nx, ny), k), w10 = _mm256_mul_ps(_mm256_mul_ps(ax, ny), k);
  const __m256 w01 = _mm256_mul_ps(_mm256_mul_ps(nx, ay), k), w11 = _mm256_mul_ps(_mm256_mul_ps(ax, ay), k);
  const bool bgra = t.layout == wgpu::TexelLayout::Bgra8;
  auto lane = [&](int j, __m256 top, __m256 bottom, __m256i idx) __attribute__((always_inline)) {
    const uint8_t* r0 = t.pixels + static_cast<std::size_t>(y0[j]) * t.row_bytes + 4 * static_cast<std::size_t>(x0[j]);
    const uint8_t* r1 = t.pixels + static_cast<std::size_t>(y1[j]) * t.row_bytes + 4 * static_cast<std::size_t>(x0[j]);
    const __m256 m0 = _mm256_mul_ps(texel_pair(r0), _mm256_permutevar8x32_ps(top, idx));
    const __m256 m1 = _mm256_mul_ps(texel_pair(r1), _mm256_permutevar8x32_ps(bottom, idx));
    __m128 c = _mm_add_ps(_mm256_castps256_ps128(m0), _mm256_extractf128_ps(m0, 1));
    c = _mm_add_ps(c, _mm256_castps256_ps128(m1));
    c = _mm_add_ps(c, _mm256_extractf128_ps(m1, 1));
    if (bgra) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    out[j] = c;
  };
  const __m256i i0 = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), i1 = _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5);
  const __m256i i2 = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), i3 = _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
  const __m256 top_lo = _mm256_permute2f128_ps(w00, w10, 0x20), top_hi = _mm256_permute2f128_ps(w00, w10, 0x31);
  const __m256 bot_lo = _mm256_permute2f128_ps(w01, w11, 0x20), bot_hi = _mm256_permute2f128_ps(w01, w11, 0x31);
  lane(0, top_lo, bot_lo, i0), lane(1, top_lo, bot_lo, i1), lane(2, top_lo, bot_lo, i2), lane(3, top_lo, bot_lo, i3);
  lane(4, top_hi, bot_hi, i0), lane(5, top_hi, bot_hi, i1), lane(6, top_hi, bot_hi, i2), lane(7, top_hi, bot_hi, i3);
}

// fs_blit, fs_down and fs_up eight pixels at a time, as native_fs_full_group4 does four.
template <int Kind>
uint32_t wide_full_loop(const FragmentSpan& s, const wgpu::TextureData& t, vec2 h) {
  const __m256 lanes = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0), halfv = _mm256_set1_ps(0.5f);
  const __m256 vx = _mm256_set1_ps(s.varying[0].x), vy = _mm256_set1_ps(s.varying[0].y);
  const __m256 sx = _mm256_set1_ps(s.step[0].x), sy = _mm256_set1_ps(s.step[0].y);
  const __m256 twv = _mm256_set1_ps(static_cast<float>(t.width)), thv = _mm256_set1_ps(static_cast<float>(t.height));
  uint32_t i = 0;
  for (; i + 8 <= s.count; i += 8) {
    const __m256 fi = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), lanes);
    const __m256 u = _mm256_add_ps(vx, _mm256_mul_ps(fi, sx)), v = _mm256_add_ps(vy, _mm256_mul_ps(fi, sy));
    __m128 tap[8], sum[8];
    auto read = [&](float du, float dv) __attribute__((always_inline)) {
      sample_fast_x8(t, _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(u, _mm256_set1_ps(du)), twv), halfv),
                     _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(v, _mm256_set1_ps(dv)), thv), halfv), tap);
    };
    auto read_sub = [&](float du, float dv) __attribute__((always_inline)) {
      sample_fast_x8(t, _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(u, _mm256_set1_ps(du)), twv), halfv),
                     _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(v, _mm256_set1_ps(dv)), thv), halfv), tap);
    };
    const __m128 w2 = _mm_set1_ps(2.0f);
    auto add = [&](bool twice) __attribute__((always_inline)) {
      for (int j = 0; j < 8; ++j) sum[j] = _mm_add_ps(sum[j], twice ? _mm_mul_ps(tap[j], w2) : tap[j]);
    };
    if constexpr (Kind == 0) {
      sample_fast_x8(t, _mm256_sub_ps(_mm256_mul_ps(u, twv), halfv), _mm256_sub_ps(_mm256_mul_ps(v, thv), halfv), sum);
    } else if constexpr (Kind == 1) {
      sample_fast_x8(t, _mm256_sub_ps(_mm256_mul_ps(u, twv), halfv), _mm256_sub_ps(_mm256_mul_ps(v, thv), halfv), tap);
      for (int j = 0; j < 8; ++j) sum[j] = _mm_mul_ps(tap[j], _mm_set1_ps(4.0f));
      read_sub(h.x, h.y), add(false);
      read(h.x, h.y), add(false);
      read(h.x, -h.y), add(false);
      read(-h.x, h.y), add(false);
      for (int j = 0; j < 8; ++j) sum[j] = _mm_div_ps(sum[j], _mm_set1_ps(8.0f));
    } else {
      read(-h.x * 2.0f, 0.0f);
      for (int j = 0; j < 8; ++j) sum[j] = tap[j];
      read(0.0f, h.y * 2.0f), add(false);
      read(h.x * 2.0f, 0.0f), add(false);
      read(0.0f, -h.y * 2.0f), add(false);
      read(-h.x, h.y), add(true);
      read(h.x, h.y), add(true);
      read(h.x, -h.y), add(true);
      read(-h.x, -h.y), add(true);
      for (int j = 0; j < 8; ++j) sum[j] = _mm_div_ps(sum[j], _mm_set1_ps(12.0f));
    }
    for (int j = 0; j < 8; ++j) _mm_storeu_ps(&s.out[i + static_cast<uint32_t>(j)].x, sum[j]);
  }
  return i;
}

#include "blur_loops.inc"
#include "rect_loops_x8.inc"

template <int Fill, bool Soft, bool Border>
uint32_t wide_rect_loop(const FragmentSpan& s, const RectOut& in, uint32_t begin, uint32_t end) {
  return fs_rect_x8_loop<Fill, Soft, Border>(s, in, begin, end);
}

#include "rect_loops.inc"

#pragma GCC pop_options
}  // namespace avx2

constexpr NativeBinding kGlobals{0, 0, NativeBindingKind::UniformBuffer};
constexpr NativeBinding kIconTex{0, 1, NativeBindingKind::FloatTexture};
constexpr NativeBinding kSampler{0, 2, NativeBindingKind::FilteringSampler};
constexpr NativeBinding kImageTex{1, 0, NativeBindingKind::FloatTexture};

constexpr Interpolation P = Interpolation::Perspective;
constexpr Interpolation F = Interpolation::Flat;

}  // namespace

const wgpu::NativeModule& native_module() {
  static const wgpu::NativeModule module{
      {
          {"vs_rect", native_vs_rect, {0, 1, 2, 3, 4, 5, 6}, {P, F, F, F, F, F, F, F}, {kGlobals}},
          {"vs_path", native_vs_path, {0, 1, 2, 3}, {P, F, F, F, F}, {kGlobals}},
          {"vs_icon", native_vs_icon, {0, 1, 2, 3, 4}, {P, F, F}, {kGlobals}},
          {"vs_image", native_vs_image, {0, 1, 2, 3, 4}, {P, P, F, F, F, F}, {kGlobals}},
          {"vs_glyph", native_vs_glyph, {0, 1, 2, 3, 4}, {P, F, F}, {kGlobals}},
          {"vs_full", native_vs_full, {}, {P}, {}},
      },
      {
          {"fs_rect", native_fs_rect, 8, {}, avx2::native_fs_rect},
          {"fs_path", native_fs_path, 5, {}},
          {"fs_icon", native_fs_icon_like<fs_icon>, 3, {kIconTex, kSampler}},
          {"fs_image", native_fs_image, 6, {kImageTex, kSampler}},
          {"fs_glyph", native_fs_glyph_x4, 3, {kImageTex, kSampler}, avx2::native_fs_glyph_x4},
          {"fs_blit", native_fs_full_x4<0>, 1, {kImageTex, kSampler}, avx2::native_fs_full_x4<0>},
          {"fs_down", native_fs_full_x4<1>, 1, {kImageTex, kSampler}, avx2::native_fs_full_x4<1>},
          {"fs_up", native_fs_full_x4<2>, 1, {kImageTex, kSampler}, avx2::native_fs_full_x4<2>},
          {"fs_blur", native_fs_blur_x4, 8, {kGlobals, kImageTex, kSampler}, avx2::native_fs_blur_x4},
      },
  };
  return module;
}

}  // namespace orvl::shader
