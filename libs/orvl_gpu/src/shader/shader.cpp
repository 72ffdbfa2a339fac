// Adaptors between the CPU device's native entry-point interface and the per-pixel twins: vertex
// attributes become the WGSL input structs, varyings travel in location slots, and each fragment twin
// runs over a whole span (span_loops.hpp), skipped where the instance's bounds leave nothing to draw.

#include "orvl_gpu/shader/shader.hpp"

#include <algorithm>
#include <cmath>

#include "span_loops.hpp"
#include "span_setup.hpp"

extern "C" const unsigned char orvl_shader_wgsl[];
extern "C" const std::size_t orvl_shader_wgsl_size;

namespace orvl::shader {

std::string_view wgsl_source() {
  return {reinterpret_cast<const char*>(orvl_shader_wgsl), orvl_shader_wgsl_size};
}

namespace {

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

// The pixels of a rectangle drawn with fs_rect where its output alpha is exactly 1 (see
// wgpu::NativeFragmentEntry::opaque): a fill of alpha 1 (both ends of a gradient; a border keeping it 1
// when mixed in, as checked in the twin's own float steps), inside the rounded box shrunk by its radius,
// softness and border, where coverage and the border's inner mix are exactly 1, and inside the clip
// bounds. The position must run along x and y alone; the distance keeps a margin (0.01, and 1e-5 of the
// largest term summed on the way) far above the rounding of the device's interpolation and of the twin's
// arithmetic.
wgpu::PixelRect rect_opaque(const wgpu::FragmentPlanes& p, const wgpu::PixelRect& box) {
  for (uint32_t k = 1; k < 8; ++k) {
    const Vec4f dx = p.ddx[k], dy = p.ddy[k];
    if (dx.x != 0 || dx.y != 0 || dx.z != 0 || dx.w != 0 || dy.x != 0 || dy.y != 0 || dy.z != 0 || dy.w != 0)
      return {};
    const Vec4f v = p.value[k];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return {};
  }
  const Vec4f pos = p.value[0], sx = p.ddx[0], sy = p.ddy[0];
  if (!(sx.y == 0.0f && sy.x == 0.0f && sx.x > 0.0f && sy.y > 0.0f && std::isfinite(pos.x) &&
        std::isfinite(pos.y) && std::isfinite(sx.x) && std::isfinite(sy.y)))
    return {};
  const vec4 rect = v4(p.value[1]), fill = v4(p.value[2]), border = v4(p.value[3]), params = v4(p.value[4]);
  const vec4 bounds = v4(p.value[5]), fill2 = v4(p.value[6]), grad = v4(p.value[7]);
  // The body's alpha: the flat fill's and the wave field's is fill.a, a gradient's fill.a + (fill2.a -
  // fill.a) * t, which is 1 + 0 * t for t in [0, 1] when both are 1.
  const bool gradient = grad.x >= 0.5f && grad.x <= 2.5f;
  if (!(fill.w == 1.0f && (!gradient || fill2.w == 1.0f))) return {};
  if (params.y > 0.0f && !(border.w + (1.0f - border.w) * 1.0f == 1.0f)) return {};
  if (params.z > 0.0f && !(params.z * 0.5f - -params.z * 0.5f > 0.0f)) return {};
  const double hx = double(rect.z) * 0.5, hy = double(rect.w) * 0.5;
  const double cx = double(rect.x) + hx, cy = double(rect.y) + hy;
  const double r = std::min(double(params.x), std::min(hx, hy));
  double dmax = params.z > 0.0f ? -double(params.z) * 0.5 : -0.5;
  if (params.y > 0.0f) dmax = std::min(dmax, -0.5 - double(params.y));
  // The position at the box's pixel centres, exactly, and the size of every term summed on the way.
  const auto at_x = [&](double x) { return double(pos.x) + double(sx.x) * (x + 0.5 - double(p.rx)); };
  const auto at_y = [&](double y) { return double(pos.y) + double(sy.y) * (y + 0.5 - double(p.ry)); };
  const double big = std::max(
      {std::fabs(cx), std::fabs(cy), hx, hy, std::fabs(r), std::fabs(double(params.y)), std::fabs(double(params.z)),
       std::fabs(double(pos.x)), std::fabs(double(pos.y)), std::fabs(at_x(box.x0)), std::fabs(at_x(box.x1)),
       std::fabs(at_y(box.y0)), std::fabs(at_y(box.y1)), std::fabs(at_x(box.x0) - double(pos.x)),
       std::fabs(at_x(box.x1) - double(pos.x)), std::fabs(at_y(box.y0) - double(pos.y)),
       std::fabs(at_y(box.y1) - double(pos.y)), std::fabs(double(sx.x)) * (double(box.x1) - box.x0 + 1)});
  if (!(big < 1e6)) return {};
  const double margin = 0.01 + 1e-5 * big;
  // With qx = |px - cx| - hx + r at most min(0, dmax + r) - margin, mx is 0 and the distance is
  // max(qx, qy) - r where qy <= 0 and qy - r where qy > 0: at most dmax - margin once qy is at most
  // dmax + r - margin. So the band along y of the straight sides, |px - cx| <= hx - r + min(0, dmax + r) -
  // margin, is opaque as far as |py - cy| <= hy + dmax - margin; likewise the band along x. The larger one
  // is taken.
  const double inner = std::min(0.0, dmax + r) - margin - r, outer = dmax - margin;
  const auto band = [&](double ax, double ay) -> wgpu::PixelRect {
    if (!(ax > 0.0 && ay > 0.0)) return {};
    // Pixel x is inside when cx - ax <= at_x(x) <= cx + ax and bounds.x <= x + 0.5 <= bounds.z, exact
    // for the centres; likewise along y.
    const double x0 = std::max(std::ceil((cx - ax - pos.x) / sx.x + p.rx - 0.5), std::ceil(double(bounds.x) - 0.5));
    const double x1 = std::min(std::floor((cx + ax - pos.x) / sx.x + p.rx - 0.5), std::floor(double(bounds.z) - 0.5)) + 1;
    const double y0 = std::max(std::ceil((cy - ay - pos.y) / sy.y + p.ry - 0.5), std::ceil(double(bounds.y) - 0.5));
    const double y1 = std::min(std::floor((cy + ay - pos.y) / sy.y + p.ry - 0.5), std::floor(double(bounds.w) - 0.5)) + 1;
    const auto in = [](double v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp(v, double(lo), double(hi))); };
    return {in(x0, box.x0, box.x1), in(y0, box.y0, box.y1), in(x1, box.x0, box.x1), in(y1, box.y0, box.y1)};
  };
  const wgpu::PixelRect a = band(hx + inner, hy + outer), b = band(hx + outer, hy + inner);
  const auto area = [](const wgpu::PixelRect& q) { return q.empty() ? 0 : int64_t(q.x1 - q.x0) * (q.y1 - q.y0); };
  return area(a) >= area(b) ? a : b;
}

constexpr NativeBinding kGlobals{0, 0, NativeBindingKind::UniformBuffer};
constexpr NativeBinding kIconTex{0, 1, NativeBindingKind::FloatTexture};
constexpr NativeBinding kSampler{0, 2, NativeBindingKind::FilteringSampler};
constexpr NativeBinding kImageTex{1, 0, NativeBindingKind::FloatTexture};

constexpr Interpolation P = Interpolation::Perspective;
constexpr Interpolation F = Interpolation::Flat;

}  // namespace

// The module's entry points, each fragment entry with its loop at four, eight and sixteen lanes, what is
// known of where it is opaque and the set-up its loops can share between a rectangle's rows: fs_rect's
// reads the position's x and its flat inputs, the others' their clip bounds. Those but fs_path's take a
// rectangle's rows several at a time, and so do the full-screen passes (their triangle's rows cut to a
// tile are a rectangle's), whose rows share the texel rows they convert.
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
          {.name = "fs_rect",
           .fn = lanes4::native_fs_rect,
           .varying_count = 8,
           .bindings = {},
           .fn_avx2 = lanes8::native_fs_rect,
           .fn_avx512 = lanes16::native_fs_rect,
           .opaque = rect_opaque,
           .prepare = prepare_rect,
           .prepare_reads = 1 | slot_bits(1) | slot_bits(2) | slot_bits(3) | slot_bits(4) | slot_bits(5) |
                            slot_bits(6) | slot_bits(7),
           .shades_rows = true},
          {.name = "fs_path",
           .fn = lanes4::native_fs_path,
           .varying_count = 5,
           .bindings = {},
           .fn_avx2 = lanes8::native_fs_path,
           .fn_avx512 = lanes16::native_fs_path,
           .prepare = prepare_bounds<4>,
           .prepare_reads = slot_bits(4)},
          {.name = "fs_icon",
           .fn = lanes4::native_fs_icon,
           .varying_count = 3,
           .bindings = {kIconTex, kSampler},
           .fn_avx2 = lanes8::native_fs_icon,
           .fn_avx512 = lanes16::native_fs_icon,
           .prepare = prepare_bounds<2>,
           .prepare_reads = slot_bits(2),
           .shades_rows = true},
          {.name = "fs_image",
           .fn = lanes4::native_fs_image,
           .varying_count = 6,
           .bindings = {kImageTex, kSampler},
           .fn_avx2 = lanes8::native_fs_image,
           .fn_avx512 = lanes16::native_fs_image,
           .prepare = prepare_bounds<5>,
           .prepare_reads = slot_bits(5),
           .shades_rows = true},
          {.name = "fs_glyph",
           .fn = lanes4::native_fs_glyph,
           .varying_count = 3,
           .bindings = {kImageTex, kSampler},
           .fn_avx2 = lanes8::native_fs_glyph,
           .fn_avx512 = lanes16::native_fs_glyph,
           .prepare = prepare_bounds<2>,
           .prepare_reads = slot_bits(2),
           .shades_rows = true},
          {.name = "fs_blit",
           .fn = lanes4::native_fs_blit,
           .varying_count = 1,
           .bindings = {kImageTex, kSampler},
           .fn_avx2 = lanes8::native_fs_blit,
           .fn_avx512 = lanes16::native_fs_blit,
           .near_reach = 0,
           .copies_texture = true,
           .shades_rows = true},
          {.name = "fs_down",
           .fn = lanes4::native_fs_down,
           .varying_count = 1,
           .bindings = {kImageTex, kSampler},
           .fn_avx2 = lanes8::native_fs_down,
           .fn_avx512 = lanes16::native_fs_down,
           .near_reach = 1,
           .shades_rows = true},
          {.name = "fs_up",
           .fn = lanes4::native_fs_up,
           .varying_count = 1,
           .bindings = {kImageTex, kSampler},
           .fn_avx2 = lanes8::native_fs_up,
           .fn_avx512 = lanes16::native_fs_up,
           .near_reach = 2,
           .shades_rows = true},
          {.name = "fs_blur",
           .fn = lanes4::native_fs_blur,
           .varying_count = 8,
           .bindings = {kGlobals, kImageTex, kSampler},
           .fn_avx2 = lanes8::native_fs_blur,
           .fn_avx512 = lanes16::native_fs_blur,
           .near_reach = 0,
           .prepare = prepare_bounds<5>,
           .prepare_reads = slot_bits(5),
           .shades_rows = true},
      },
  };
  return module;
}

}  // namespace orvl::shader
