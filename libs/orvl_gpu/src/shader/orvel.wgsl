// The one shader module of the window: rounded rectangles (borders, gradients, the wave field, soft
// shadows), strokes and arcs, icons, glyphs, images with rounded corners and the backdrop blur.
// Every instance is a quad of six vertices shaded with a distance field, so edges are anti-aliased
// without multisampling; clipping is per pixel against each instance's bounds. Every output is
// premultiplied alpha. Coordinates are window pixels, origin top-left, y down.
//
// Each function here has a C++ twin of the same name that the CPU device runs; the two must agree.

const TAU: f32 = 6.28318530718;

struct Globals {
  screen: vec4<f32>,
};

@group(0) @binding(0) var<uniform> globals: Globals;
@group(0) @binding(1) var icon_tex: texture_2d<f32>;
@group(0) @binding(2) var icon_sampler: sampler;
@group(1) @binding(0) var image_tex: texture_2d<f32>;

struct RectIn {
  @location(0) rect: vec4<f32>,
  @location(1) fill: vec4<f32>,
  @location(2) border: vec4<f32>,
  @location(3) params: vec4<f32>,
  @location(4) bounds: vec4<f32>,
  @location(5) fill2: vec4<f32>,
  @location(6) grad: vec4<f32>,
};

struct PathIn {
  @location(0) a: vec4<f32>,
  @location(1) b: vec4<f32>,
  @location(2) color: vec4<f32>,
  @location(3) bounds: vec4<f32>,
};

struct IconIn {
  @location(0) rect: vec4<f32>,
  @location(1) uv: vec4<f32>,
  @location(2) tint: vec4<f32>,
  @location(3) params: vec4<f32>,
  @location(4) bounds: vec4<f32>,
};

struct RectOut {
  @builtin(position) position: vec4<f32>,
  @location(0) px: vec2<f32>,
  @location(1) @interpolate(flat) rect: vec4<f32>,
  @location(2) @interpolate(flat) fill: vec4<f32>,
  @location(3) @interpolate(flat) border: vec4<f32>,
  @location(4) @interpolate(flat) params: vec4<f32>,
  @location(5) @interpolate(flat) bounds: vec4<f32>,
  @location(6) @interpolate(flat) fill2: vec4<f32>,
  @location(7) @interpolate(flat) grad: vec4<f32>,
};

struct PathOut {
  @builtin(position) position: vec4<f32>,
  @location(0) px: vec2<f32>,
  @location(1) @interpolate(flat) a: vec4<f32>,
  @location(2) @interpolate(flat) b: vec4<f32>,
  @location(3) @interpolate(flat) color: vec4<f32>,
  @location(4) @interpolate(flat) bounds: vec4<f32>,
};

struct IconOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) tint: vec4<f32>,
  @location(2) @interpolate(flat) bounds: vec4<f32>,
};

struct ImageOut {
  @builtin(position) position: vec4<f32>,
  @location(0) px: vec2<f32>,
  @location(1) uv: vec2<f32>,
  @location(2) @interpolate(flat) rect: vec4<f32>,
  @location(3) @interpolate(flat) tint: vec4<f32>,
  @location(4) @interpolate(flat) radius: f32,
  @location(5) @interpolate(flat) bounds: vec4<f32>,
};

struct FullOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

// ---- shared functions ---------------------------------------------------------------------------------

// The six corners of two triangles covering the unit square.
fn corner(i: u32) -> vec2<f32> {
  var corners = array<vec2<f32>, 6>(
    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
  return corners[i % 6u];
}

// Window pixels to clip space, y flipped.
fn to_clip(p: vec2<f32>) -> vec4<f32> {
  return vec4<f32>(p.x / globals.screen.x * 2.0 - 1.0, 1.0 - p.y / globals.screen.y * 2.0, 0.0, 1.0);
}

// 1 when the pixel centre lies inside the bounds (x0, y0, x1, y1), edges included.
fn clip_cover(p: vec2<f32>, c: vec4<f32>) -> f32 {
  return step(c.x, p.x) * step(p.x, c.z) * step(c.y, p.y) * step(p.y, c.w);
}

// Signed distance to a rounded box: negative inside.
fn sd_rounded_box(p: vec2<f32>, centre: vec2<f32>, half: vec2<f32>, r: f32) -> f32 {
  let q = abs(p - centre) - half + vec2<f32>(r, r);
  return length(max(q, vec2<f32>(0.0, 0.0))) + min(max(q.x, q.y), 0.0) - r;
}

// The animated decorative fill, added onto the flat fill colour.
fn wave_field(p: vec2<f32>, rect: vec4<f32>, fill: vec4<f32>, grad: vec4<f32>) -> vec4<f32> {
  let res = max(rect.zw, vec2<f32>(1.0, 1.0));
  let rel = clamp((p - rect.xy) / res, vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0));
  let uv = vec2<f32>(rel.x, 1.0 - rel.y);
  let aspect = res.x / max(res.y, 1.0);
  let wp = vec2<f32>(uv.x * aspect, uv.y);
  let wt = grad.y * 0.12;
  let warp = sin(wp.y * 2.2 - 2.0 * wt) * 0.16 + sin(wp.x * 1.3 + wt) * 0.1;
  let phase = (wp.x * 0.9 + wp.y * 0.45 + warp) * 26.0;
  let height = sin(phase);
  let slope = cos(phase);
  let r = smoothstep(-0.6, 1.0, height);
  let ridge = r * r;
  let shade = slope * 0.5 + 0.5;
  let warm = smoothstep(0.2, 1.1, wp.x + wp.y * 0.3 - 0.4);
  let tint = mix(vec3<f32>(0.35, 0.92, 0.98), vec3<f32>(0.99, 0.92, 0.20), warm);
  var col = tint * ridge * (0.25 + 0.75 * shade);
  let c = max(shade - 0.7, 0.0) * 3.0 * ridge;
  let crest = c * c;
  col = col + vec3<f32>(0.98, 0.99, 1.0) * crest * 0.6;
  let vignette = smoothstep(0.0, 0.7, uv.x + 0.15) * 0.9;
  col = col * (vignette * grad.z);
  return vec4<f32>(clamp(fill.rgb + col, vec3<f32>(0.0), vec3<f32>(1.0)), fill.a);
}

// The fill colour at p: flat, linear, radial or the wave field, by the fill code in grad.x.
fn fill_at(p: vec2<f32>, rect: vec4<f32>, fill: vec4<f32>, fill2: vec4<f32>, grad: vec4<f32>) -> vec4<f32> {
  let k = grad.x;
  if (k < 0.5) {
    return fill;
  }
  if (k > 2.5) {
    return wave_field(p, rect, fill, grad);
  }
  let half = rect.zw * 0.5;
  let centre = rect.xy + half;
  var t: f32;
  if (k < 1.5) {
    let dir = vec2<f32>(cos(grad.y), sin(grad.y));
    let extent = abs(dir.x) * half.x + abs(dir.y) * half.y;
    t = dot(p - centre, dir) / max(2.0 * extent, 0.001) + 0.5;
  } else {
    t = length((p - centre) / max(half, vec2<f32>(0.001, 0.001)));
  }
  return mix(fill, fill2, clamp(t, 0.0, 1.0));
}

// An ordered dither for gradients: the 4 x 4 Bayer threshold of the pixel, centred on zero, in steps of
// 1/4096 (so the sixteen offsets span just under one 8-bit level and are exact in every float unit). Added
// to a gradient's colour before the target rounds it to 8 bits, it turns the long bands of one level that
// a shallow ramp leaves into a fine pattern whose local mean follows the ramp; a colour that lies on a
// level stays on it, as the offsets stay within half a level.
fn gradient_dither(pos: vec2<f32>) -> f32 {
  let x = u32(i32(pos.x));
  let y = u32(i32(pos.y));
  let v = x ^ y;
  let m = ((v & 1u) << 3u) | ((y & 1u) << 2u) | (v & 2u) | ((y >> 1u) & 1u);
  return (f32(m) - 7.5) * 0.000244140625;
}

// Distance to a segment with round ends; a zero-length segment is a point.
fn sd_segment(p: vec2<f32>, s: vec2<f32>, e: vec2<f32>) -> f32 {
  let pa = p - s;
  let ba = e - s;
  let h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}

// Distance to an arc of radius r around c from angle start over sweep (signed), with round caps. A
// sweep of zero turns in the positive direction, so it is drawn as its two caps, not as a ring.
fn sd_arc(p: vec2<f32>, c: vec2<f32>, r: f32, start: f32, sweep: f32) -> f32 {
  let q = p - c;
  if (abs(sweep) >= TAU - 1e-4) {
    return abs(length(q) - r);
  }
  let ang = atan2(q.y, q.x);
  let dir = select(1.0, -1.0, sweep < 0.0);
  var rel = (ang - start) * dir;
  rel = rel - floor(rel / TAU) * TAU;
  if (rel <= abs(sweep)) {
    return abs(length(q) - r);
  }
  let e0 = c + r * vec2<f32>(cos(start), sin(start));
  let e1 = c + r * vec2<f32>(cos(start + sweep), sin(start + sweep));
  return min(length(p - e0), length(p - e1));
}

// ---- rounded rectangles -------------------------------------------------------------------------------

@vertex
fn vs_rect(@builtin(vertex_index) vi: u32, inst: RectIn) -> RectOut {
  let pad = 1.0 + inst.params.z;
  let origin = inst.rect.xy - vec2<f32>(pad, pad);
  let size = inst.rect.zw + vec2<f32>(2.0 * pad, 2.0 * pad);
  let p = origin + corner(vi) * size;
  var out: RectOut;
  out.position = to_clip(p);
  out.px = p;
  out.rect = inst.rect;
  out.fill = inst.fill;
  out.border = inst.border;
  out.params = inst.params;
  out.bounds = inst.bounds;
  out.fill2 = inst.fill2;
  out.grad = inst.grad;
  return out;
}

@fragment
fn fs_rect(in: RectOut) -> @location(0) vec4<f32> {
  let half = in.rect.zw * 0.5;
  let centre = in.rect.xy + half;
  let radius = min(in.params.x, min(half.x, half.y));
  let d = sd_rounded_box(in.px, centre, half, radius);
  let soft = in.params.z;
  var cover = clamp(0.5 - d, 0.0, 1.0);
  if (soft > 0.0) {
    cover = 1.0 - smoothstep(-soft * 0.5, soft * 0.5, d);
  }
  cover = cover * clip_cover(in.position.xy, in.bounds);
  var body = fill_at(in.px, in.rect, in.fill, in.fill2, in.grad);
  // Linear and radial gradients are dithered; flat fills and the wave field are left as they are. The
  // clamp keeps the output premultiplied (no channel above alpha or below zero) at the gradient's ends.
  if (in.grad.x >= 0.5 && in.grad.x <= 2.5) {
    body = vec4<f32>(clamp(body.rgb + vec3<f32>(gradient_dither(in.position.xy)), vec3<f32>(0.0), vec3<f32>(1.0)),
                     body.a);
  }
  let bw = in.params.y;
  if (bw > 0.0) {
    let inner = clamp(0.5 - (d + bw), 0.0, 1.0);
    body = mix(in.border, body, inner);
  }
  let a = body.a * cover;
  return vec4<f32>(body.rgb * a, a);
}

// ---- strokes and arcs ---------------------------------------------------------------------------------

@vertex
fn vs_path(@builtin(vertex_index) vi: u32, inst: PathIn) -> PathOut {
  let grow = inst.b.x * 0.5 + 1.0;
  var lo: vec2<f32>;
  var hi: vec2<f32>;
  if (inst.b.y < 0.5) {
    lo = min(inst.a.xy, inst.a.zw);
    hi = max(inst.a.xy, inst.a.zw);
  } else {
    lo = inst.a.xy - vec2<f32>(inst.a.z, inst.a.z);
    hi = inst.a.xy + vec2<f32>(inst.a.z, inst.a.z);
  }
  lo = lo - vec2<f32>(grow, grow);
  hi = hi + vec2<f32>(grow, grow);
  let p = lo + corner(vi) * (hi - lo);
  var out: PathOut;
  out.position = to_clip(p);
  out.px = p;
  out.a = inst.a;
  out.b = inst.b;
  out.color = inst.color;
  out.bounds = inst.bounds;
  return out;
}

@fragment
fn fs_path(in: PathOut) -> @location(0) vec4<f32> {
  var d: f32;
  if (in.b.y < 0.5) {
    d = sd_segment(in.px, in.a.xy, in.a.zw);
  } else {
    d = sd_arc(in.px, in.a.xy, in.a.z, in.b.z, in.b.w);
  }
  let cover = clamp(in.b.x * 0.5 - d + 0.5, 0.0, 1.0) * clip_cover(in.position.xy, in.bounds);
  let a = in.color.a * cover;
  return vec4<f32>(in.color.rgb * a, a);
}

// ---- icons and glyphs ---------------------------------------------------------------------------------

@vertex
fn vs_icon(@builtin(vertex_index) vi: u32, inst: IconIn) -> IconOut {
  let c = corner(vi);
  let centre = inst.rect.xy + inst.rect.zw * 0.5;
  let local = (c - vec2<f32>(0.5, 0.5)) * inst.rect.zw;
  let angle = inst.params.x;
  let cs = cos(angle);
  let sn = sin(angle);
  let rotated = vec2<f32>(local.x * cs - local.y * sn, local.x * sn + local.y * cs);
  var out: IconOut;
  out.position = to_clip(centre + rotated);
  out.uv = mix(inst.uv.xy, inst.uv.zw, c);
  out.tint = inst.tint;
  out.bounds = inst.bounds;
  return out;
}

@fragment
fn fs_icon(in: IconOut) -> @location(0) vec4<f32> {
  let texel = textureSample(icon_tex, icon_sampler, in.uv);
  let mask = texel.a * in.tint.a * clip_cover(in.position.xy, in.bounds);
  return vec4<f32>(in.tint.rgb * mask, mask);
}

@vertex
fn vs_glyph(@builtin(vertex_index) vi: u32, inst: IconIn) -> IconOut {
  let c = corner(vi);
  var out: IconOut;
  out.position = to_clip(inst.rect.xy + c * inst.rect.zw);
  out.uv = mix(inst.uv.xy, inst.uv.zw, c);
  out.tint = inst.tint;
  out.bounds = inst.bounds;
  return out;
}

@fragment
fn fs_glyph(in: IconOut) -> @location(0) vec4<f32> {
  let texel = textureSample(image_tex, icon_sampler, in.uv);
  let coverage = texel.r * in.tint.a * clip_cover(in.position.xy, in.bounds);
  return vec4<f32>(in.tint.rgb * coverage, coverage);
}

// ---- images -------------------------------------------------------------------------------------------

@vertex
fn vs_image(@builtin(vertex_index) vi: u32, inst: IconIn) -> ImageOut {
  let c = corner(vi);
  let p = inst.rect.xy + c * inst.rect.zw;
  var out: ImageOut;
  out.position = to_clip(p);
  out.px = p;
  out.uv = mix(inst.uv.xy, inst.uv.zw, c);
  out.rect = inst.rect;
  out.tint = inst.tint;
  out.radius = inst.params.x;
  out.bounds = inst.bounds;
  return out;
}

@fragment
fn fs_image(in: ImageOut) -> @location(0) vec4<f32> {
  let texel = textureSample(image_tex, icon_sampler, in.uv);
  let half = in.rect.zw * 0.5;
  let centre = in.rect.xy + half;
  let radius = min(in.radius, min(half.x, half.y));
  let d = sd_rounded_box(in.px, centre, half, radius);
  let cover = clamp(0.5 - d, 0.0, 1.0) * clip_cover(in.position.xy, in.bounds);
  let a = texel.a * in.tint.a * cover;
  return vec4<f32>(texel.rgb * in.tint.rgb * a, a);
}

// ---- backdrop blur ------------------------------------------------------------------------------------

// One triangle covering the whole target; uv runs 0..1 across it with v = 0 at the top.
@vertex
fn vs_full(@builtin(vertex_index) vi: u32) -> FullOut {
  let uv = vec2<f32>(f32((vi << 1u) & 2u), f32(vi & 2u));
  var out: FullOut;
  out.position = vec4<f32>(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
  out.uv = uv;
  return out;
}

@fragment
fn fs_blit(in: FullOut) -> @location(0) vec4<f32> {
  return textureSample(image_tex, icon_sampler, in.uv);
}

// Dual Kawase downsample: the centre four times and the four diagonal neighbours.
@fragment
fn fs_down(in: FullOut) -> @location(0) vec4<f32> {
  let h = 1.0 / vec2<f32>(textureDimensions(image_tex));
  var sum = textureSample(image_tex, icon_sampler, in.uv) * 4.0;
  sum = sum + textureSample(image_tex, icon_sampler, in.uv - h);
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + h);
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(h.x, -h.y));
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(-h.x, h.y));
  return sum / 8.0;
}

// Dual Kawase upsample: eight taps on a diamond around uv.
@fragment
fn fs_up(in: FullOut) -> @location(0) vec4<f32> {
  let h = 1.0 / vec2<f32>(textureDimensions(image_tex));
  var sum = textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(-h.x * 2.0, 0.0));
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(0.0, h.y * 2.0));
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(h.x * 2.0, 0.0));
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(0.0, -h.y * 2.0));
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(-h.x, h.y)) * 2.0;
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(h.x, h.y)) * 2.0;
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(h.x, -h.y)) * 2.0;
  sum = sum + textureSample(image_tex, icon_sampler, in.uv + vec2<f32>(-h.x, -h.y)) * 2.0;
  return sum / 12.0;
}

// A rounded window onto the blurred backdrop, stretched over the whole surface.
@fragment
fn fs_blur(in: RectOut) -> @location(0) vec4<f32> {
  let backdrop = textureSample(image_tex, icon_sampler, in.px / globals.screen.xy);
  let half = in.rect.zw * 0.5;
  let centre = in.rect.xy + half;
  let radius = min(in.params.x, min(half.x, half.y));
  let d = sd_rounded_box(in.px, centre, half, radius);
  let a = clamp(0.5 - d, 0.0, 1.0) * in.fill.a * clip_cover(in.position.xy, in.bounds);
  return vec4<f32>(backdrop.rgb * a, a);
}
