/*
 * Per-pixel C++ versions of the module's vertex and fragment stages. Each vertex twin turns an
 * instance and a vertex index 0..5 into one corner of a screen-space quad, which is usually padded
 * for antialiasing, and maps it to clip space through Scope.screen. Each fragment twin takes that
 * output, computes coverage from a signed distance or a texture, zeroes it outside the record's
 * bounds and returns premultiplied colour. Every texture read goes through icon_sampler, including
 * reads of image_tex.
 */
#pragma once
// The C++ twins of the WGSL module's functions, with the same names and the same arithmetic, written
// per pixel as the WGSL is. The CPU device runs them through the span adaptors of shader.cpp. Module
// scope (the bindings) is passed explicitly as `Scope`.

#include <cmath>
#include <cstdint>

#include "orvl/platform/webgpu/native.hpp"

namespace orvl::shader {

struct vec2 {
  float x = 0, y = 0;
};
struct vec3 {
  float x = 0, y = 0, z = 0;
};
// xy and zw split a rect into origin and size, or a segment into its two ends, as the entry points
// below use them.
struct vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  vec2 xy() const { return {x, y}; }
  vec2 zw() const { return {z, w}; }
  vec3 rgb() const { return {x, y, z}; }
};

inline vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline vec2 operator*(vec2 a, vec2 b) { return {a.x * b.x, a.y * b.y}; }
inline vec2 operator/(vec2 a, vec2 b) { return {a.x / b.x, a.y / b.y}; }
inline vec2 operator*(vec2 a, float s) { return {a.x * s, a.y * s}; }
inline vec2 operator*(float s, vec2 a) { return {a.x * s, a.y * s}; }
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator*(vec3 a, vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec4 operator+(vec4 a, vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline vec4 operator*(vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline vec4 operator/(vec4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }

// WGSL leaves min and max with a NaN operand to the implementation; these keep the first operand then.
inline float min(float a, float b) { return b < a ? b : a; }
inline float max(float a, float b) { return a < b ? b : a; }
inline vec2 min(vec2 a, vec2 b) { return {min(a.x, b.x), min(a.y, b.y)}; }
inline vec2 max(vec2 a, vec2 b) { return {max(a.x, b.x), max(a.y, b.y)}; }
inline vec2 abs(vec2 a) { return {std::fabs(a.x), std::fabs(a.y)}; }
// With a NaN v, max keeps v and then min keeps it too, so NaN passes through clamp unchanged.
inline float clamp(float v, float lo, float hi) { return min(max(v, lo), hi); }
inline vec2 clamp(vec2 v, vec2 lo, vec2 hi) { return min(max(v, lo), hi); }
inline vec3 clamp(vec3 v, float lo, float hi) { return {clamp(v.x, lo, hi), clamp(v.y, lo, hi), clamp(v.z, lo, hi)}; }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline vec2 mix(vec2 a, vec2 b, vec2 t) { return {mix(a.x, b.x, t.x), mix(a.y, b.y, t.y)}; }
inline vec3 mix(vec3 a, vec3 b, float t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t)}; }
inline vec4 mix(vec4 a, vec4 b, float t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t), mix(a.w, b.w, t)}; }
// A value exactly on the edge gives 1, so clip_cover counts points on both edges of its box as
// inside.
inline float step(float edge, float x) { return edge <= x ? 1.0f : 0.0f; }
// Hermite ease between e0 and e1; for example e0 = -0.6, e1 = 1, x = 0.2 gives t = 0.5 and a
// result of 0.5.
inline float smoothstep(float e0, float e1, float x) {
  const float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
inline float dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

inline constexpr float TAU = 6.28318530718f;

// The module's bindings as one draw sees them.
struct Scope {
  vec4 screen;                                    // globals.screen
  const wgpu::TextureData* icon_tex = nullptr;    // group 0 binding 1
  wgpu::SamplerData icon_sampler;                 // group 0 binding 2
  const wgpu::TextureData* image_tex = nullptr;   // group 1 binding 0
};

// Dereferences t, so any entry point that samples needs that binding set in its Scope.
inline vec4 textureSample(const wgpu::TextureData* t, const wgpu::SamplerData& s, vec2 uv) {
  const wgpu::Vec4f v = wgpu::sample_texture(*t, s, uv.x, uv.y);
  return {v.x, v.y, v.z, v.w};
}

// rect is x, y, width, height; params.x is the corner radius, params.y the border width and
// params.z the edge softness; grad.x picks the fill kind, grad.y is an angle or wave time, and
// grad.z is the wave strength.
struct RectIn {
  vec4 rect, fill, border, params, bounds, fill2, grad;
};
// a holds a segment's two ends, or an arc's centre and radius in z; b.x is the width, b.y is 0 for
// a segment or 1 for an arc, and b.z and b.w are the arc's start and sweep.
struct PathIn {
  vec4 a, b, color, bounds;
};
// uv holds the top-left and bottom-right texture coordinates; params.x is a rotation angle for
// icons and a corner radius for images.
struct IconIn {
  vec4 rect, uv, tint, params, bounds;
};

// In the fragment twins, position.xy is read as a pixel centre (tested against bounds and used for
// the dither), and px is the pixel position the shape's distance is measured from.
struct RectOut {
  vec4 position;
  vec2 px;
  vec4 rect, fill, border, params, bounds, fill2, grad;
};
struct PathOut {
  vec4 position;
  vec2 px;
  vec4 a, b, color, bounds;
};
struct IconOut {
  vec4 position;
  vec2 uv;
  vec4 tint, bounds;
};
struct ImageOut {
  vec4 position;
  vec2 px, uv;
  vec4 rect, tint;
  float radius = 0;
  vec4 bounds;
};
struct FullOut {
  vec4 position;
  vec2 uv;
};

// ---- shared functions ---------------------------------------------------------------------------------

inline vec2 corner(uint32_t i) {
  // Two triangles, (0,0)(1,0)(1,1) and (0,0)(1,1)(0,1); indices past 5 wrap, so vi = 10 gives
  // (1,1).
  static constexpr vec2 corners[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  return corners[i % 6u];
}

inline vec4 to_clip(const Scope& m, vec2 p) {
  // Y is flipped: on an 800x600 screen, (0,0) maps to (-1,1), (400,300) to (0,0) and (800,600) to
  // (1,-1).
  return {p.x / m.screen.x * 2.0f - 1.0f, 1.0f - p.y / m.screen.y * 2.0f, 0.0f, 1.0f};
}

inline float clip_cover(vec2 p, vec4 c) { return step(c.x, p.x) * step(p.x, c.z) * step(c.y, p.y) * step(p.y, c.w); }

// Negative inside and zero on the edge. For centre (0,0), half (10,5), r = 0 and p = (12,0), q is
// (2,-5), giving 2 + 0 - 0 = 2.
inline float sd_rounded_box(vec2 p, vec2 centre, vec2 half, float r) {
  const vec2 q = abs(p - centre) - half + vec2{r, r};
  return length(max(q, vec2{0, 0})) + min(max(q.x, q.y), 0.0f) - r;
}

// Size is floored to 1 pixel to avoid a zero divide, and uv runs with y upward. x is stretched by
// the aspect ratio so waves keep their shape, grad.y times 0.12 drives the time and grad.z scales
// the added light. The result adds to fill's rgb and keeps fill's alpha.
inline vec4 wave_field(vec2 p, vec4 rect, vec4 fill, vec4 grad) {
  const vec2 res = max(rect.zw(), vec2{1, 1});
  const vec2 rel = clamp((p - rect.xy()) / res, vec2{0, 0}, vec2{1, 1});
  const vec2 uv{rel.x, 1.0f - rel.y};
  const float aspect = res.x / max(res.y, 1.0f);
  const vec2 wp{uv.x * aspect, uv.y};
  const float wt = grad.y * 0.12f;
  const float warp = std::sin(wp.y * 2.2f - 2.0f * wt) * 0.16f + std::sin(wp.x * 1.3f + wt) * 0.1f;
  const float phase = (wp.x * 0.9f + wp.y * 0.45f + warp) * 26.0f;
  const float height = std::sin(phase);
  const float slope = std::cos(phase);
  const float r = smoothstep(-0.6f, 1.0f, height);
  const float ridge = r * r;
  const float shade = slope * 0.5f + 0.5f;
  const float warm = smoothstep(0.2f, 1.1f, wp.x + wp.y * 0.3f - 0.4f);
  const vec3 tint = mix(vec3{0.35f, 0.92f, 0.98f}, vec3{0.99f, 0.92f, 0.20f}, warm);
  vec3 col = tint * ridge * (0.25f + 0.75f * shade);
  const float c = max(shade - 0.7f, 0.0f) * 3.0f * ridge;
  const float crest = c * c;
  col = col + vec3{0.98f, 0.99f, 1.0f} * crest * 0.6f;
  const float vignette = smoothstep(0.0f, 0.7f, uv.x + 0.15f) * 0.9f;
  col = col * (vignette * grad.z);
  const vec3 out = clamp(fill.rgb() + col, 0.0f, 1.0f);
  return {out.x, out.y, out.z, fill.w};
}

// grad.x below 0.5 gives a solid fill, up to 1.5 a linear gradient at angle grad.y, up to 2.5 a
// radial one, and above that the wave. For a linear gradient at angle 0 on a 100-pixel-wide rect,
// extent is 50 and t runs from 0 at the left edge to 1 at the right.
inline vec4 fill_at(vec2 p, vec4 rect, vec4 fill, vec4 fill2, vec4 grad) {
  const float k = grad.x;
  if (k < 0.5f) return fill;
  if (k > 2.5f) return wave_field(p, rect, fill, grad);
  const vec2 half = rect.zw() * 0.5f;
  const vec2 centre = rect.xy() + half;
  float t;
  if (k < 1.5f) {
    const vec2 dir{std::cos(grad.y), std::sin(grad.y)};
    const float extent = std::fabs(dir.x) * half.x + std::fabs(dir.y) * half.y;
    t = dot(p - centre, dir) / max(2.0f * extent, 0.001f) + 0.5f;
  } else {
    // t is 1 on the ellipse inscribed in the rect, and beyond it is clamped to fill2.
    t = length((p - centre) / max(half, vec2{0.001f, 0.001f}));
  }
  return mix(fill, fill2, clamp(t, 0.0f, 1.0f));
}

// The module's ordered dither for gradients. A position is a pixel centre, well inside int32's range, so
// the conversions truncate as the module's do.
inline float gradient_dither(vec2 pos) {
  const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(pos.x));
  const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(pos.y));
  const uint32_t v = x ^ y;
  // m is 0..15 from the low bits of x^y and y, a 4x4 ordered pattern. The offset (m - 7.5)/4096
  // stays within about ±0.0018, under half an 8-bit step; x = 1, y = 0 gives m = 8 and +0.5/4096.
  const uint32_t m = ((v & 1u) << 3u) | ((y & 1u) << 2u) | (v & 2u) | ((y >> 1u) & 1u);
  return (static_cast<float>(m) - 7.5f) * 0.000244140625f;
}

inline float sd_segment(vec2 p, vec2 s, vec2 e) {
  const vec2 pa = p - s;
  const vec2 ba = e - s;
  // The 1e-6 floor keeps a zero-length segment, such as stroke_path's single-point subpath, from
  // dividing by zero: h becomes 0 and the result is the distance to that point.
  const float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6f), 0.0f, 1.0f);
  return length(pa - ba * h);
}

// A sweep of zero turns in the positive direction, so it is drawn as its two caps, not as a ring.
inline float sd_arc(vec2 p, vec2 c, float r, float start, float sweep) {
  const vec2 q = p - c;
  if (std::fabs(sweep) >= TAU - 1e-4f) return std::fabs(length(q) - r);
  const float ang = std::atan2(q.y, q.x);
  const float dir = sweep < 0.0f ? -1.0f : 1.0f;
  float rel = (ang - start) * dir;
  // Wraps rel into [0, TAU). For example, start 0, sweep -π/2 and a point at angle -π/4 give dir
  // -1 and rel π/4, which lies inside the sweep.
  rel = rel - std::floor(rel / TAU) * TAU;
  if (rel <= std::fabs(sweep)) return std::fabs(length(q) - r);
  // Outside the sweep, the distance is to the nearer endpoint, which gives the stroke round caps.
  const vec2 e0 = c + r * vec2{std::cos(start), std::sin(start)};
  const vec2 e1 = c + r * vec2{std::cos(start + sweep), std::sin(start + sweep)};
  return min(length(p - e0), length(p - e1));
}

// ---- entry points -------------------------------------------------------------------------------------

inline RectOut vs_rect(const Scope& m, uint32_t vi, const RectIn& inst) {
  // Grows the quad by 1 pixel plus the softness on each side, so antialiased and soft edges get
  // fragments: rect (10,10,20,20) with softness 0 becomes (9,9) with size 22.
  const float pad = 1.0f + inst.params.z;
  const vec2 origin = inst.rect.xy() - vec2{pad, pad};
  const vec2 size = inst.rect.zw() + vec2{2.0f * pad, 2.0f * pad};
  const vec2 p = origin + corner(vi) * size;
  return {to_clip(m, p), p, inst.rect, inst.fill, inst.border, inst.params, inst.bounds, inst.fill2, inst.grad};
}

inline vec4 fs_rect(const RectOut& in) {
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  // Capping the radius at the shorter half-side keeps the corner arcs from overlapping.
  const float radius = min(in.params.x, min(half.x, half.y));
  const float d = sd_rounded_box(in.px, centre, half, radius);
  const float soft = in.params.z;
  float cover = clamp(0.5f - d, 0.0f, 1.0f);
  // With softness, the edge fades across a band soft pixels wide centred on d = 0; otherwise it is
  // a one-pixel ramp.
  if (soft > 0.0f) cover = 1.0f - smoothstep(-soft * 0.5f, soft * 0.5f, d);
  cover = cover * clip_cover(in.position.xy(), in.bounds);
  vec4 body = fill_at(in.px, in.rect, in.fill, in.fill2, in.grad);
  // Only linear and radial gradients are dithered; solid and wave fills are left exact.
  if (in.grad.x >= 0.5f && in.grad.x <= 2.5f) {
    const float e = gradient_dither(in.position.xy());
    body = {clamp(body.x + e, 0.0f, 1.0f), clamp(body.y + e, 0.0f, 1.0f), clamp(body.z + e, 0.0f, 1.0f), body.w};
  }
  const float bw = in.params.y;
  if (bw > 0.0f) {
    // inner is the coverage of the box shrunk by bw, so the mix shows the border colour in the
    // outer bw pixels and the body inside them.
    const float inner = clamp(0.5f - (d + bw), 0.0f, 1.0f);
    body = mix(in.border, body, inner);
  }
  const float a = body.w * cover;
  return {body.x * a, body.y * a, body.z * a, a};
}

inline PathOut vs_path(const Scope& m, uint32_t vi, const PathIn& inst) {
  // The box around the segment, or around the arc's whole circle, grows by half the width plus one
  // pixel for antialiasing.
  const float grow = inst.b.x * 0.5f + 1.0f;
  vec2 lo, hi;
  if (inst.b.y < 0.5f) {
    lo = min(inst.a.xy(), inst.a.zw());
    hi = max(inst.a.xy(), inst.a.zw());
  } else {
    lo = inst.a.xy() - vec2{inst.a.z, inst.a.z};
    hi = inst.a.xy() + vec2{inst.a.z, inst.a.z};
  }
  lo = lo - vec2{grow, grow};
  hi = hi + vec2{grow, grow};
  const vec2 p = lo + corner(vi) * (hi - lo);
  return {to_clip(m, p), p, inst.a, inst.b, inst.color, inst.bounds};
}

inline vec4 fs_path(const PathOut& in) {
  float d;
  if (in.b.y < 0.5f) {
    d = sd_segment(in.px, in.a.xy(), in.a.zw());
  } else {
    d = sd_arc(in.px, in.a.xy(), in.a.z, in.b.z, in.b.w);
  }
  // For width 2, a pixel at distance 1 gets 0.5 coverage and one at 1.5 gets 0.
  const float cover = clamp(in.b.x * 0.5f - d + 0.5f, 0.0f, 1.0f) * clip_cover(in.position.xy(), in.bounds);
  const float a = in.color.w * cover;
  return {in.color.x * a, in.color.y * a, in.color.z * a, a};
}

inline IconOut vs_icon(const Scope& m, uint32_t vi, const IconIn& inst) {
  const vec2 c = corner(vi);
  const vec2 centre = inst.rect.xy() + inst.rect.zw() * 0.5f;
  // Rotates the corner about the rect's centre by params.x radians; uv comes from the unrotated
  // corner, so the image turns with the quad.
  const vec2 local = (c - vec2{0.5f, 0.5f}) * inst.rect.zw();
  const float angle = inst.params.x;
  const float cs = std::cos(angle);
  const float sn = std::sin(angle);
  const vec2 rotated{local.x * cs - local.y * sn, local.x * sn + local.y * cs};
  return {to_clip(m, centre + rotated), mix(inst.uv.xy(), inst.uv.zw(), c), inst.tint, inst.bounds};
}

inline vec4 fs_icon(const Scope& m, const IconOut& in) {
  const vec4 texel = textureSample(m.icon_tex, m.icon_sampler, in.uv);
  // Only the atlas alpha is used, as a mask; the colour comes entirely from tint.
  const float mask = texel.w * in.tint.w * clip_cover(in.position.xy(), in.bounds);
  return {in.tint.x * mask, in.tint.y * mask, in.tint.z * mask, mask};
}

inline IconOut vs_glyph(const Scope& m, uint32_t vi, const IconIn& inst) {
  const vec2 c = corner(vi);
  return {to_clip(m, inst.rect.xy() + c * inst.rect.zw()), mix(inst.uv.xy(), inst.uv.zw(), c), inst.tint, inst.bounds};
}

inline vec4 fs_glyph(const Scope& m, const IconOut& in) {
  const vec4 texel = textureSample(m.image_tex, m.icon_sampler, in.uv);
  // Coverage is read from the red channel of image_tex; glyph quads are not rotated.
  const float coverage = texel.x * in.tint.w * clip_cover(in.position.xy(), in.bounds);
  return {in.tint.x * coverage, in.tint.y * coverage, in.tint.z * coverage, coverage};
}

inline ImageOut vs_image(const Scope& m, uint32_t vi, const IconIn& inst) {
  const vec2 c = corner(vi);
  const vec2 p = inst.rect.xy() + c * inst.rect.zw();
  return {to_clip(m, p), p, mix(inst.uv.xy(), inst.uv.zw(), c), inst.rect, inst.tint, inst.params.x, inst.bounds};
}

inline vec4 fs_image(const Scope& m, const ImageOut& in) {
  const vec4 texel = textureSample(m.image_tex, m.icon_sampler, in.uv);
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  // params.x, carried as radius, rounds the image's corners the same way fs_rect rounds a rect.
  const float radius = min(in.radius, min(half.x, half.y));
  const float d = sd_rounded_box(in.px, centre, half, radius);
  const float cover = clamp(0.5f - d, 0.0f, 1.0f) * clip_cover(in.position.xy(), in.bounds);
  const float a = texel.w * in.tint.w * cover;
  return {texel.x * in.tint.x * a, texel.y * in.tint.y * a, texel.z * in.tint.z * a, a};
}

inline FullOut vs_full(uint32_t vi) {
  // Three vertices make one oversized triangle: uv (0,0), (2,0), (0,2) and clip (-1,1), (3,1),
  // (-1,-3), which covers the whole screen.
  const vec2 uv{static_cast<float>((vi << 1u) & 2u), static_cast<float>(vi & 2u)};
  return {{uv.x * 2.0f - 1.0f, 1.0f - uv.y * 2.0f, 0.0f, 1.0f}, uv};
}

inline vec4 fs_blit(const Scope& m, const FullOut& in) { return textureSample(m.image_tex, m.icon_sampler, in.uv); }

inline vec2 texel_step(const wgpu::TextureData* t) {
  // One source texel in uv units; a 200-pixel-wide texture gives 0.005 across.
  return {1.0f / static_cast<float>(t->width), 1.0f / static_cast<float>(t->height)};
}

inline vec4 fs_down(const Scope& m, const FullOut& in) {
  const vec2 h = texel_step(m.image_tex);
  const auto s = [&](vec2 uv) { return textureSample(m.image_tex, m.icon_sampler, uv); };
  // The centre has weight 4 and the four diagonal neighbours one texel away have weight 1 each, so
  // the weights sum to 8.
  vec4 sum = s(in.uv) * 4.0f;
  sum = sum + s(in.uv - h);
  sum = sum + s(in.uv + h);
  sum = sum + s(in.uv + vec2{h.x, -h.y});
  sum = sum + s(in.uv + vec2{-h.x, h.y});
  return sum / 8.0f;
}

inline vec4 fs_up(const Scope& m, const FullOut& in) {
  const vec2 h = texel_step(m.image_tex);
  const auto s = [&](vec2 uv) { return textureSample(m.image_tex, m.icon_sampler, uv); };
  // Four axis samples two texels out have weight 1 and four diagonals one texel out have weight 2,
  // so the weights sum to 12.
  vec4 sum = s(in.uv + vec2{-h.x * 2.0f, 0.0f});
  sum = sum + s(in.uv + vec2{0.0f, h.y * 2.0f});
  sum = sum + s(in.uv + vec2{h.x * 2.0f, 0.0f});
  sum = sum + s(in.uv + vec2{0.0f, -h.y * 2.0f});
  sum = sum + s(in.uv + vec2{-h.x, h.y}) * 2.0f;
  sum = sum + s(in.uv + vec2{h.x, h.y}) * 2.0f;
  sum = sum + s(in.uv + vec2{h.x, -h.y}) * 2.0f;
  sum = sum + s(in.uv + vec2{-h.x, -h.y}) * 2.0f;
  return sum / 12.0f;
}

inline vec4 fs_blur(const Scope& m, const RectOut& in) {
  // Samples the backdrop at the pixel's own screen position, so the rounded rect shows what lies
  // behind it; fill.w sets only the opacity, and fill's colour is unused.
  const vec4 backdrop = textureSample(m.image_tex, m.icon_sampler, in.px / m.screen.xy());
  const vec2 half = in.rect.zw() * 0.5f;
  const vec2 centre = in.rect.xy() + half;
  const float radius = min(in.params.x, min(half.x, half.y));
  const float d = sd_rounded_box(in.px, centre, half, radius);
  const float a = clamp(0.5f - d, 0.0f, 1.0f) * in.fill.w * clip_cover(in.position.xy(), in.bounds);
  return {backdrop.x * a, backdrop.y * a, backdrop.z * a, a};
}

}  // namespace orvl::shader
