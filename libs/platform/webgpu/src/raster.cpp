// Executing a render pass on the CPU.
//
// Vertices are shaded once per draw; triangles are snapped to 1/256 pixel and set up with exact integer
// edge functions (pixel centres at +0.5, top-left rule); the two triangles of an axis-aligned quad are
// merged into one rectangle, which covers exactly the same pixels. The target is cut into tiles; each
// tile keeps its pixels while every primitive touching it, in submission order, is shaded span by span
// and blended, with every blend result rounded to the target's 8 bits as a real target stores it (so an
// 8-bit target's tile is kept as those 8-bit levels). Tiles are independent, so they are shared out among
// the device's threads.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "raster.hpp"
#include "srgb.hpp"

namespace orvl::wgpu::detail {

namespace {

constexpr float kGuard = 1048576.0f;   // triangles are clipped to +-2^20 pixels so fixed point cannot overflow

struct WindowVertex {
  float x, y, w;
  const VertexOutput* out;
};

inline int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// First pixel index whose centre (2i+1)*128 is >= s, in sub-pixel units.
inline int64_t first_centre_at_or_after(int64_t s) { return ceil_div(s - kSub / 2, kSub); }

inline float to_px(int64_t sub) { return static_cast<float>(sub) / static_cast<float>(kSub); }

inline int64_t snap(float v) { return static_cast<int64_t>(std::nearbyint(v * static_cast<float>(kSub))); }

float to_window_x(float cx, float w, float width) { return (cx / w + 1.0f) * 0.5f * width; }
float to_window_y(float cy, float w, float height) { return (1.0f - cy / w) * 0.5f * height; }

bool same_vertex(const VertexOutput& a, const VertexOutput& b, uint32_t n) {
  return std::memcmp(&a.position, &b.position, sizeof(Vec4f)) == 0 &&
         std::memcmp(a.varying.data(), b.varying.data(), sizeof(Vec4f) * n) == 0;
}

bool near(float a, float b) { return std::fabs(a - b) <= 1e-4f * (1.0f + std::fabs(a) + std::fabs(b)); }

class PrimBuilder {
 public:
  PrimBuilder(PassScratch& s, uint32_t width, uint32_t height) : s_(s), width_(width), height_(height) {}

  void add_triangle(uint32_t draw, const WindowVertex& a, const WindowVertex& b, const WindowVertex& c) {
    const DrawSetup& d = s_.draws[draw];
    const float xs[3] = {a.x, b.x, c.x}, ys[3] = {a.y, b.y, c.y};
    bool inside_guard = true;
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return;
      if (std::fabs(xs[i]) > kGuard || std::fabs(ys[i]) > kGuard) inside_guard = false;
    }
    if (!inside_guard) return clip_and_add(draw, a, b, c);
    const int64_t X[3] = {snap(a.x), snap(b.x), snap(c.x)}, Y[3] = {snap(a.y), snap(b.y), snap(c.y)};
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    const CullMode cull = d.pipeline->primitive.cull_mode;
    if (cull != CullMode::None) {
      // Window y points down, so a triangle counter-clockwise in clip space has a negative area here.
      const bool ccw = area < 0;
      const bool front = (d.pipeline->primitive.front_face == FrontFace::Ccw) == ccw;
      if ((cull == CullMode::Back && !front) || (cull == CullMode::Front && front)) return;
    }
    Prim p;
    p.draw = draw;
    int order[3] = {0, 1, 2};
    if (area < 0) std::swap(order[1], order[2]);
    for (int e = 0; e < 3; ++e) {
      const int i = order[e], j = order[(e + 1) % 3];
      const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
      // E(p) = dx * (py - Yi) - dy * (px - Xi) is positive inside; centres on top and left edges count.
      p.ea[e] = -dy;
      p.eb[e] = dx;
      p.ec[e] = dy * X[i] - dx * Y[i];
      const bool top_left = dy < 0 || (dy == 0 && dx > 0);
      p.ebias[e] = top_left ? 0 : 1;
    }
    const int64_t minx = std::min({X[0], X[1], X[2]}), maxx = std::max({X[0], X[1], X[2]});
    const int64_t miny = std::min({Y[0], Y[1], Y[2]}), maxy = std::max({Y[0], Y[1], Y[2]});
    if (!set_box(p, first_centre_at_or_after(minx), floor_div(maxx - kSub / 2, kSub) + 1,
                 first_centre_at_or_after(miny), floor_div(maxy - kSub / 2, kSub) + 1))
      return;
    const float fx[3] = {to_px(X[0]), to_px(X[1]), to_px(X[2])};
    const float fy[3] = {to_px(Y[0]), to_px(Y[1]), to_px(Y[2])};
    const float area_f = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fy[1] - fy[0]) * (fx[2] - fx[0]);
    p.rx = fx[0];
    p.ry = fy[0];
    p.plane = static_cast<uint32_t>(s_.planes.size());
    const uint32_t n = d.varyings;
    Vec4f* pl = plane_.data();
    for (uint32_t k = 0; k < n; ++k) {
      const Vec4f v0 = a.out->varying[k];
      pl[k] = v0;
      if (d.flat[k]) {
        pl[n + k] = {};
        pl[2 * n + k] = {};
        continue;
      }
      const Vec4f v1 = b.out->varying[k], v2 = c.out->varying[k];
      auto grad = [&](float c0, float c1, float c2, float& ddx, float& ddy) {
        ddx = ((c1 - c0) * (fy[2] - fy[0]) - (c2 - c0) * (fy[1] - fy[0])) / area_f;
        ddy = ((c2 - c0) * (fx[1] - fx[0]) - (c1 - c0) * (fx[2] - fx[0])) / area_f;
      };
      grad(v0.x, v1.x, v2.x, pl[n + k].x, pl[2 * n + k].x);
      grad(v0.y, v1.y, v2.y, pl[n + k].y, pl[2 * n + k].y);
      grad(v0.z, v1.z, v2.z, pl[n + k].z, pl[2 * n + k].z);
      grad(v0.w, v1.w, v2.w, pl[n + k].w, pl[2 * n + k].w);
    }
    s_.planes.insert(s_.planes.end(), pl, pl + 3 * n);
    s_.prims.push_back(p);
  }

  // Two triangles (a, b, c) and (a, c, f) spanning an axis-aligned rectangle with affine varyings.
  bool try_rect(uint32_t draw, const WindowVertex& a, const WindowVertex& b, const WindowVertex& c,
                const WindowVertex& f) {
    const DrawSetup& d = s_.draws[draw];
    if (d.pipeline->primitive.cull_mode != CullMode::None) return false;
    if (!(a.w == b.w && a.w == c.w && a.w == f.w)) return false;
    for (const WindowVertex* v : {&a, &b, &c, &f})
      if (!std::isfinite(v->x) || !std::isfinite(v->y) || std::fabs(v->x) > kGuard || std::fabs(v->y) > kGuard)
        return false;
    const int64_t ax = snap(a.x), ay = snap(a.y), bx = snap(b.x), by = snap(b.y);
    const int64_t cx = snap(c.x), cy = snap(c.y), fx = snap(f.x), fy = snap(f.y);
    // Either a-b horizontal and b-c vertical, or a-b vertical and b-c horizontal.
    const bool h_first = ay == by && bx == cx && cy == fy && fx == ax;
    const bool v_first = ax == bx && by == cy && cx == fx && fy == ay;
    if (!(h_first || v_first) || ax == cx || ay == cy) return false;
    const uint32_t n = d.varyings;
    for (uint32_t k = 0; k < n; ++k) {
      if (d.flat[k]) continue;
      const Vec4f va = a.out->varying[k], vb = b.out->varying[k], vc = c.out->varying[k], vf = f.out->varying[k];
      if (!near(vc.x, vb.x + vf.x - va.x) || !near(vc.y, vb.y + vf.y - va.y) || !near(vc.z, vb.z + vf.z - va.z) ||
          !near(vc.w, vb.w + vf.w - va.w))
        return false;
    }
    Prim p;
    p.draw = draw;
    p.rect = true;
    const int64_t lx = std::min(ax, cx), hx = std::max(ax, cx), ly = std::min(ay, cy), hy = std::max(ay, cy);
    if (!set_box(p, first_centre_at_or_after(lx), first_centre_at_or_after(hx), first_centre_at_or_after(ly),
                 first_centre_at_or_after(hy)))
      return true;  // covers no pixel centre: nothing to draw, but handled
    const float fax = to_px(ax), fay = to_px(ay);
    const float dxh = to_px(h_first ? bx - ax : fx - ax);  // to the horizontal neighbour of a
    const float dyv = to_px(h_first ? fy - ay : by - ay);  // to the vertical neighbour of a
    const WindowVertex& hn = h_first ? b : f;
    const WindowVertex& vn = h_first ? f : b;
    p.rx = fax;
    p.ry = fay;
    p.plane = static_cast<uint32_t>(s_.planes.size());
    Vec4f* pl = plane_.data();
    for (uint32_t k = 0; k < n; ++k) {
      const Vec4f va = a.out->varying[k];
      pl[k] = va;
      if (d.flat[k]) {
        pl[n + k] = {};
        pl[2 * n + k] = {};
        continue;
      }
      const Vec4f vh = hn.out->varying[k], vv = vn.out->varying[k];
      pl[n + k] = {(vh.x - va.x) / dxh, (vh.y - va.y) / dxh, (vh.z - va.z) / dxh, (vh.w - va.w) / dxh};
      pl[2 * n + k] = {(vv.x - va.x) / dyv, (vv.y - va.y) / dyv, (vv.z - va.z) / dyv, (vv.w - va.w) / dyv};
    }
    p.opaque = opaque_part(d, pl, n, p);
    s_.planes.insert(s_.planes.end(), pl, pl + 3 * n);
    s_.prims.push_back(p);
    return true;
  }

 private:
  // Where the rectangle's result does not depend on the target's: everywhere for a pipeline replacing with
  // every channel written; where the entry's alpha is exactly 1 for one blending premultiplied, as
  // dst = src + dst * (1 - 1) = src for the finite colours a tile holds.
  static PixelRect opaque_part(const DrawSetup& d, const Vec4f* pl, uint32_t n, const Prim& p) {
    const RenderPipelineState& pipe = *d.pipeline;
    const PixelRect box{p.x0, p.y0, p.x1, p.y1};
    if (!pipe.hide_covered || pipe.write_mask != ColorWrite::All) return {};
    if (d.blend == BlendKind::Replace) return box;
    if (d.blend != BlendKind::Premultiplied || !pipe.fragment->opaque) return {};
    const PixelRect r = pipe.fragment->opaque({pl, pl + n, pl + 2 * n, p.rx, p.ry, &d.resources}, box);
    return {std::max(r.x0, box.x0), std::max(r.y0, box.y0), std::min(r.x1, box.x1), std::min(r.y1, box.y1)};
  }

  bool set_box(Prim& p, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, width_);
    y1 = std::min<int64_t>(y1, height_);
    if (x0 >= x1 || y0 >= y1) return false;
    p.x0 = static_cast<int32_t>(x0);
    p.x1 = static_cast<int32_t>(x1);
    p.y0 = static_cast<int32_t>(y0);
    p.y1 = static_cast<int32_t>(y1);
    return true;
  }

  // Clips a triangle reaching beyond the guard band against it (varyings interpolated along the cut edges)
  // and adds what remains as a fan of triangles.
  void clip_and_add(uint32_t draw, const WindowVertex& a, const WindowVertex& b, const WindowVertex& c) {
    const uint32_t n = s_.draws[draw].varyings;
    struct CV {
      float x, y, w;
      VertexOutput out;
    };
    std::vector<CV> poly{{a.x, a.y, a.w, *a.out}, {b.x, b.y, b.w, *b.out}, {c.x, c.y, c.w, *c.out}};
    auto lerp = [&](const CV& p, const CV& q, float t) {
      CV r{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.w, p.out};
      for (uint32_t k = 0; k < n; ++k) {
        if (s_.draws[draw].flat[k]) continue;
        const Vec4f u = p.out.varying[k], v = q.out.varying[k];
        r.out.varying[k] = {u.x + (v.x - u.x) * t, u.y + (v.y - u.y) * t, u.z + (v.z - u.z) * t, u.w + (v.w - u.w) * t};
      }
      return r;
    };
    const float lim = kGuard * 0.5f;
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
      auto dist = [&](const CV& v) {
        switch (side) {
          case 0: return v.x + lim;
          case 1: return lim - v.x;
          case 2: return v.y + lim;
          default: return lim - v.y;
        }
      };
      std::vector<CV> next;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const CV& p = poly[i];
        const CV& q = poly[(i + 1) % poly.size()];
        const float dp = dist(p), dq = dist(q);
        if (dp >= 0) next.push_back(p);
        if ((dp >= 0) != (dq >= 0)) next.push_back(lerp(p, q, dp / (dp - dq)));
      }
      poly = std::move(next);
    }
    if (poly.size() < 3) return;
    // The first vertex keeps the flat values of the original provoking vertex.
    for (auto& v : poly)
      for (uint32_t k = 0; k < n; ++k)
        if (s_.draws[draw].flat[k]) v.out.varying[k] = a.out->varying[k];
    // add_triangle copies everything it needs, so the local polygon may go away afterwards.
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      add_triangle(draw, {poly[0].x, poly[0].y, poly[0].w, &poly[0].out},
                   {poly[i].x, poly[i].y, poly[i].w, &poly[i].out},
                   {poly[i + 1].x, poly[i + 1].y, poly[i + 1].w, &poly[i + 1].out});
    }
  }

  PassScratch& s_;
  uint32_t width_, height_;
  // One prim's planes while they are worked out, appended to s_.planes in one copy.
  std::array<Vec4f, 3 * kMaxVaryings> plane_;
};


TexelLayout texel_layout(TextureFormat f) {
  switch (f) {
    case TextureFormat::BGRA8Unorm: return TexelLayout::Bgra8;
    case TextureFormat::R8Unorm: return TexelLayout::R8;
    case TextureFormat::RGBA8UnormSrgb: return TexelLayout::Rgba8Srgb;
    case TextureFormat::BGRA8UnormSrgb: return TexelLayout::Bgra8Srgb;
    default: return TexelLayout::Rgba8;
  }
}

Resources resolve(const DrawCommand& d) {
  Resources r;
  for (uint32_t g = 0; g < kMaxBindGroups; ++g) {
    if (!d.groups[g]) continue;
    for (const BoundEntry& e : d.groups[g]->entries) {
      if (e.binding >= kMaxNativeBindings) continue;
      BindingData& b = r.groups[g][e.binding];
      if (e.buffer) {
        b.buffer = reinterpret_cast<const std::byte*>(e.buffer->data.data()) + e.offset;
        b.buffer_size = e.size;
      }
      if (e.view) {
        const TextureState& t = *e.view->texture;
        b.texture = {t.data.data(), t.desc.size.width, t.desc.size.height, t.row_bytes, texel_layout(e.view->format)};
      }
      if (e.sampler) b.sampler = e.sampler->native;
    }
  }
  return r;
}

BlendKind blend_kind(const std::optional<BlendState>& b) {
  if (!b) return BlendKind::Replace;
  const BlendComponent pm{BlendOperation::Add, BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
  auto eq = [](const BlendComponent& x, const BlendComponent& y) {
    return x.operation == y.operation && x.src_factor == y.src_factor && x.dst_factor == y.dst_factor;
  };
  if (eq(b->color, pm) && eq(b->alpha, pm)) return BlendKind::Premultiplied;
  const BlendComponent rep{BlendOperation::Add, BlendFactor::One, BlendFactor::Zero};
  if (eq(b->color, rep) && eq(b->alpha, rep)) return BlendKind::Replace;
  return BlendKind::General;
}

// Shades every vertex of one draw and turns its triangles into primitives.
void build_draw_prims(PassScratch& s, PrimBuilder& builder, uint32_t index, const DrawCommand& d, float width,
                float height) {
  const RenderPipelineState& pl = *d.pipeline;
  const DrawSetup& setup = s.draws[index];
  const uint32_t nv = d.vertex_count;
  const uint32_t n = setup.varyings;
  std::vector<VertexOutput> outs(nv);
  std::vector<WindowVertex> win(nv);
  std::array<Vec4f, kMaxVertexLocations> loc{};
  const bool strip = pl.primitive.topology == PrimitiveTopology::TriangleStrip;
  // The attributes read per instance and per vertex, each fetched once per instance or vertex.
  std::array<uint32_t, kMaxVertexLocations> per_instance{}, per_vertex{};
  uint32_t instance_count = 0, vertex_count = 0;
  for (uint32_t l = 0; l < kMaxVertexLocations; ++l) {
    if (!pl.attributes[l].present) continue;
    if (pl.buffers[pl.attributes[l].slot].step_mode == VertexStepMode::Instance) per_instance[instance_count++] = l;
    else per_vertex[vertex_count++] = l;
  }
  auto fetch = [&](uint32_t l, uint64_t element) {
    const AttributeSource& a = pl.attributes[l];
    const VertexBinding& vb = d.vertex_buffers[a.slot];
    const uint8_t* src = vb.buffer->data.data() + vb.offset + element * pl.buffers[a.slot].array_stride + a.offset;
    if (a.components == 4) {
      std::memcpy(&loc[l], src, sizeof(Vec4f));
      return;
    }
    float f[4] = {0, 0, 0, 1};
    std::memcpy(f, src, 4u * a.components);
    loc[l] = {f[0], f[1], f[2], f[3]};
  };
  for (uint64_t inst = d.first_instance; inst < uint64_t(d.first_instance) + d.instance_count; ++inst) {
    for (uint32_t k = 0; k < instance_count; ++k) fetch(per_instance[k], inst);
    for (uint32_t v = 0; v < nv; ++v) {
      const uint32_t vi = d.first_vertex + v;
      for (uint32_t k = 0; k < vertex_count; ++k) fetch(per_vertex[k], vi);
      VertexInput in{vi, static_cast<uint32_t>(inst), loc.data(), &setup.resources};
      // Only the outputs the fragment stage reads need a defined start.
      outs[v].position = {};
      std::fill_n(outs[v].varying.begin(), n, Vec4f{});
      pl.vertex->fn(in, outs[v]);
      const Vec4f& p = outs[v].position;
      win[v] = {to_window_x(p.x, p.w, width), to_window_y(p.y, p.w, height), p.w, &outs[v]};
    }
    auto usable = [](const WindowVertex& w) { return w.w > 0.0f; };
    if (!strip) {
      uint32_t t = 0;
      while (t + 3 <= nv) {
        const WindowVertex &a = win[t], &b = win[t + 1], &c = win[t + 2];
        // The quad pattern (a, b, c), (a, c, f) becomes one rectangle when it is one.
        if (t + 6 <= nv && same_vertex(outs[t], outs[t + 3], n) && same_vertex(outs[t + 2], outs[t + 4], n) &&
            usable(a) && builder.try_rect(index, a, b, c, win[t + 5])) {
          t += 6;
          continue;
        }
        if (usable(a) && usable(b) && usable(c)) builder.add_triangle(index, a, b, c);
        t += 3;
      }
    } else {
      for (uint32_t t = 0; t + 3 <= nv; ++t) {
        // Every other strip triangle swaps two vertices to keep the winding; the first vertex stays the
        // provoking one.
        const WindowVertex& a = win[t];
        const WindowVertex& b = (t % 2) ? win[t + 2] : win[t + 1];
        const WindowVertex& c = (t % 2) ? win[t + 1] : win[t + 2];
        if (usable(a) && usable(b) && usable(c)) builder.add_triangle(index, a, b, c);
      }
    }
  }
}

}  // namespace

// Outputs one call of a fragment loop may write: a row of a tile, or several rows of a narrow rectangle
// (16 KiB, so that they are still cached when blended).
constexpr uint32_t kRowOutputs = 1024;

// One worker's pixels of a tile, channels in r, g, b, a order whatever the target's. An 8-bit target's
// tile holds levels, exactly what the target keeps after every blend (a real 8-bit target stores each
// blend's result and the next blend reads it back), so starting and storing a tile are byte copies. An
// sRGB target's tile holds linear floats, encoded only when stored.
struct TileBuffer {
  std::array<uint8_t, kTileW * kTileH * 4> levels;  // 8-bit linear targets; level L stands for L * (1/255)
  std::array<float, kTileW * kTileH * 4> linear;    // sRGB targets
  std::array<Vec4f, kRowOutputs> out;               // the fragment outputs of one call's spans
  std::array<SpanWritten, kTileH> written;          // what each of a call's rows wrote
  std::array<Vec4f, kTileH * kMaxVaryings> row_varyings;  // each row's varyings at its first pixel
  std::vector<struct Cover> covers;                 // the tile's opaque parts, while it is drawn
};

// The opaque part of the bin's prim at `at`, cut to the tile: earlier prims' pixels there cannot show.
struct Cover {
  uint32_t at;
  PixelRect r;
};

namespace {

float unorm(uint8_t v) { return v * (1.0f / 255.0f); }
// The nearest of the 256 levels to v clamped into [0, 1]; NaN gives 0.
inline uint8_t to_unorm(float v) {
  v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  // v * 255 + 0.5 is positive, so truncation rounds to nearest (and stays off the library call).
  return static_cast<uint8_t>(static_cast<int32_t>(v * 255.0f + 0.5f));
}

// to_unorm of the four channels, as they lie in memory: the max with zero first takes NaN to zero (the
// second operand is returned) as the comparisons of to_unorm do.
inline uint32_t unorm_pixel(const Vec4f& v) {
  const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&v.x), _mm_setzero_ps()), _mm_set1_ps(1.0f));
  const __m128i levels = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  const __m128i words = _mm_packs_epi32(levels, levels);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

float factor(BlendFactor f, const float* s, const float* d, int ch) {
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 1;
    case BlendFactor::Src: return s[ch];
    case BlendFactor::OneMinusSrc: return 1 - s[ch];
    case BlendFactor::SrcAlpha: return s[3];
    case BlendFactor::OneMinusSrcAlpha: return 1 - s[3];
    case BlendFactor::Dst: return d[ch];
    case BlendFactor::OneMinusDst: return 1 - d[ch];
    case BlendFactor::DstAlpha: return d[3];
    case BlendFactor::OneMinusDstAlpha: return 1 - d[3];
    case BlendFactor::SrcAlphaSaturated: return ch == 3 ? 1 : std::min(s[3], 1 - d[3]);
    case BlendFactor::Constant: return 0;  // the blend constant is black: no pass sets another
    case BlendFactor::OneMinusConstant: return 1;
  }
  return 0;
}

float apply_op(BlendOperation op, float s, float d, float fs, float fd) {
  switch (op) {
    case BlendOperation::Add: return s * fs + d * fd;
    case BlendOperation::Subtract: return s * fs - d * fd;
    case BlendOperation::ReverseSubtract: return d * fd - s * fs;
    case BlendOperation::Min: return std::min(s, d);
    case BlendOperation::Max: return std::max(s, d);
  }
  return s;
}

// Channel k of any blend of source s over target d (neither clamped nor rounded).
float blend_channel(const BlendState& bs, int k, const float* s, const float* d) {
  const BlendComponent& c = k < 3 ? bs.color : bs.alpha;
  return apply_op(c.operation, s[k], d[k], factor(c.src_factor, s, d, k), factor(c.dst_factor, s, d, k));
}

// Output i of a span as four floats: zero outside [b, e), which the shader did not write.
inline void span_output(const Vec4f* out, uint32_t i, uint32_t b, uint32_t e, float* s) {
  if (i >= b && i < e) {
    std::memcpy(s, &out[i], 16);
  } else {
    s[0] = s[1] = s[2] = s[3] = 0.0f;
  }
}

// Any blend, a pixel and a channel at a time, into a tile row of T: `value` reads a tile channel as a float
// and `keep` turns a blend result into what the tile keeps. Outputs outside [b, e) are zero.
template <class T, class Value, class Keep>
void blend_any(const DrawSetup& d, T* row, const Vec4f* out, uint32_t count, uint32_t b, uint32_t e, Value value,
               Keep keep) {
  const BlendState& bs = *d.pipeline->blend;
  const Flags mask = d.pipeline->write_mask;
  // A zero source leaves the target as it is only for some blends; the others reach every pixel.
  const uint32_t gb = d.blend == BlendKind::Premultiplied ? b : 0;
  const uint32_t ge = d.blend == BlendKind::Premultiplied ? e : count;
  for (uint32_t i = gb; i < ge; ++i) {
    T* p = row + 4 * i;
    float s[4];
    span_output(out, i, b, e, s);
    const float dd[4] = {value(p[0]), value(p[1]), value(p[2]), value(p[3])};
    for (int k = 0; k < 4; ++k)
      if (mask & (1u << k)) p[k] = keep(blend_channel(bs, k, s, dd));
  }
}

// A BGRA texel and an RGBA one differ in the order of their first and third bytes.
inline uint32_t swap_red_blue(uint32_t p) { return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); }

// ---- tiles of levels (8-bit linear targets) --------------------------------------------------------------

// `w` four-channel pixels copied, their first and third bytes swapped when `swap` says (BGRA <-> RGBA).
void copy_pixels(const uint8_t* from, int32_t w, bool swap, uint8_t* to) {
  if (!swap) {
    std::memcpy(to, from, 4 * std::size_t(w));
    return;
  }
  for (int32_t x = 0; x < w; ++x) {
    uint32_t p;
    std::memcpy(&p, from + 4 * x, 4);
    p = swap_red_blue(p);
    std::memcpy(to + 4 * x, &p, 4);
  }
}

// `w` texels of a target row (its first at `texels`) as tile levels; a one-channel texel reads as (r, 0, 0, 1).
void levels_from_texels(const TargetInfo& t, const uint8_t* texels, int32_t w, uint8_t* levels) {
  if (t.channels == 4) return copy_pixels(texels, w, t.bgra, levels);
  for (int32_t x = 0; x < w; ++x) {
    const uint8_t v[4] = {texels[x], 0, 0, 255};
    std::memcpy(levels + 4 * x, v, 4);
  }
}

// The reverse of levels_from_texels: a one-channel target keeps the red level.
void texels_from_levels(const TargetInfo& t, const uint8_t* levels, int32_t w, uint8_t* texels) {
  if (t.channels == 4) return copy_pixels(levels, w, t.bgra, texels);
  for (int32_t x = 0; x < w; ++x) texels[x] = levels[4 * x];
}

inline uint8_t* texel_row(const TargetInfo& t, int32_t x, int32_t y) {
  return t.texture->data.data() + std::size_t(y) * t.texture->row_bytes + std::size_t(x) * t.channels;
}

// Pixels [from, to) of a tile row set to one pixel's four levels.
void fill_pixels(uint8_t* row, const uint8_t (&pixel)[4], uint32_t from, uint32_t to) {
  uint8_t pattern[16];
  for (int k = 0; k < 16; k += 4) std::memcpy(pattern + k, pixel, 4);
  uint32_t i = from;
  // Four vectors a turn: a turn of one was as much counting as storing.
  for (; i + 16 <= to; i += 16)
    for (int k = 0; k < 4; ++k) std::memcpy(row + 4 * i + 16 * k, pattern, 16);
  for (; i + 4 <= to; i += 4) std::memcpy(row + 4 * i, pattern, 16);
  for (; i < to; ++i) std::memcpy(row + 4 * i, pixel, 4);
}

void load_tile_levels(const TargetInfo& target, const PassRecord& pass, const TileStart& start, int32_t tx,
                      int32_t ty, int32_t w, int32_t h, uint8_t* px) {
  // A copied tile starts from the source's texels, read exactly as the target's own would be.
  const TargetInfo& t = start.source ? *start.source : target;
  if (!start.source && pass.load_op == LoadOp::Clear) {
    const Color& c = pass.clear_value;
    uint8_t v[4] = {to_unorm(float(c.r)), to_unorm(float(c.g)), to_unorm(float(c.b)), to_unorm(float(c.a))};
    if (t.channels == 1) v[1] = v[2] = 0, v[3] = 255;
    // A tile as wide as the buffer is one run of pixels.
    if (w == kTileW) return fill_pixels(px, v, 0, uint32_t(kTileW * h));
    for (int32_t y = 0; y < h; ++y) fill_pixels(px + 4 * y * kTileW, v, 0, uint32_t(w));
    return;
  }
  for (int32_t y = 0; y < h; ++y) levels_from_texels(t, texel_row(t, tx, ty + y), w, px + 4 * y * kTileW);
}

// Stores the tile's rows into the target (zeros for a discarding pass); true when a texel changed. Row y
// of the tile lies `stride` bytes after row y - 1 (none: every row is the first).
bool store_tile_levels(const TargetInfo& t, const PassRecord& pass, int32_t tx, int32_t ty, int32_t w, int32_t h,
                       const uint8_t* px, std::size_t stride = 4 * kTileW) {
  const std::size_t n = std::size_t(w) * t.channels;
  std::array<uint8_t, kTileW * 4> bytes{};  // zeros unless a row is converted into it
  bool changed = false;
  const bool store = pass.store_op == StoreOp::Store, as_is = t.channels == 4 && !t.bgra && store;
  // The target's rows from the first's address and the row size read once (a row's copy might have
  // changed them, as far as the compiler knew).
  const std::size_t row_bytes = t.texture->row_bytes;
  uint8_t* const first = texel_row(t, tx, ty);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* const target = first + std::size_t(y) * row_bytes;
    const uint8_t* levels = px + stride * std::size_t(y);
    if (!as_is && store) texels_from_levels(t, levels, w, bytes.data());
    if (y + kRowsAhead < h) prefetch_bytes(target + kRowsAhead * row_bytes, n);
    changed |= write_row(target, as_is ? levels : bytes.data(), n);
  }
  return changed;
}

// The blend loops at each lane width, chosen by the pipeline's CPU path.
#define ORVL_LANE_LOOPS "blend_loops.hpp"
#include "orvl/platform/webgpu/lane_widths.hpp"

// The width of `path`'s loop among one loop's three widths.
template <class Fn>
Fn at_width(CpuPath path, Fn four, Fn eight, Fn sixteen) {
  return path >= CpuPath::Avx512 ? sixteen : path >= CpuPath::Avx2 ? eight : four;
}
LevelRowFn premultiplied_blend(CpuPath path) {
  return at_width<LevelRowFn>(path, lanes4::blend_premultiplied, lanes8::blend_premultiplied,
                              lanes16::blend_premultiplied);
}
LevelRowFn replace_blend(CpuPath path) {
  return at_width<LevelRowFn>(path, lanes4::replace, lanes8::replace, lanes16::replace);
}
LevelColourFn premultiplied_colour_blend(CpuPath path) {
  return at_width<LevelColourFn>(path, lanes4::blend_premultiplied_colour, lanes8::blend_premultiplied_colour,
                                 lanes16::blend_premultiplied_colour);
}

// blend_span_levels for [b, e) = the span's written outputs cut to it.
void blend_span_runs(const DrawSetup& d, uint8_t* row, const Vec4f* out, uint32_t count, uint32_t b, uint32_t e,
                     SpanWritten written, SpanWritten opaque) {
  const Flags mask = d.pipeline->write_mask;
  if (d.blend == BlendKind::Replace && mask == ColorWrite::All) {
    // The unwritten outputs are zero, which is level 0.
    if (b > 0) std::memset(row, 0, 4 * std::size_t(b));
    d.replace_levels(row, out, b, e);
    if (e < count) std::memset(row + 4 * std::size_t(e), 0, 4 * std::size_t(count - e));
    return;
  }
  if (d.blend == BlendKind::Replace) {
    for (uint32_t i = 0; i < count; ++i) {
      float s[4];
      span_output(out, i, b, e, s);
      for (int k = 0; k < 4; ++k)
        if (mask & (1u << k)) row[4 * i + k] = to_unorm(s[k]);
    }
    return;
  }
  if (d.blend == BlendKind::Premultiplied && mask == ColorWrite::All) {
    // dst = src + dst * (1 - src.a), then rounded to the nearest level, a pixel at a time; where the
    // prim is opaque, dst * (1 - 1) adds zero, so the levels are the source's.
    const LevelRowFn blend_any_alpha = d.blend_levels;
    const uint32_t ob = std::clamp(opaque.begin, b, e), oe = std::clamp(opaque.end, ob, e);
    // The loops' calls are left out for the empty ends of a row the opaque part reaches (an opaque
    // rectangle's inside rows are all of it).
    const auto blend = [&](uint8_t* to, const Vec4f* from, uint32_t lo, uint32_t hi) {
      if (oe <= lo || ob >= hi) {
        if (lo < hi) blend_any_alpha(to, from, lo, hi);
        return;
      }
      if (lo < ob) blend_any_alpha(to, from, lo, ob);
      d.replace_levels(to, from, std::max(lo, ob), std::min(hi, oe));
      if (oe < hi) blend_any_alpha(to, from, oe, hi);
    };
    const uint32_t sb = std::clamp(written.same_begin, b, e), se = std::clamp(written.same_end, sb, e);
    if (se == sb) return blend(row, out, b, e);
    blend(row, out, b, sb);
    // The run's outputs all equal its first: blended as one colour.
    if (out[sb].w == 1.0f) {
      // An opaque colour: the target times (1 - 1) adds zero (levels are finite), so every pixel of the
      // run becomes the rounded source.
      d.fill_levels(row, unorm_pixel(out[sb]), sb, se);
    } else if (!(out[sb].x == 0.0f && out[sb].y == 0.0f && out[sb].z == 0.0f && out[sb].w == 0.0f)) {
      d.blend_colour(row, out[sb], sb, se);
    }
    // else a colour of zeros (either sign): level L times (1 - 0), plus zero, is L * (1/255) again, which
    // rounds back to L, so the run leaves the levels as they are (the transparent margin of a shadow).
    blend(row, out, se, e);
    return;
  }
  blend_any(d, row, out, count, b, e, unorm, to_unorm);
}

// Blends the span's outputs into one row of tile levels. Outputs outside [begin, end) are zero.
// `opaque`: outputs whose alpha is exactly 1 (begin and end only).
[[gnu::always_inline]] inline void blend_span_levels(const DrawSetup& d, uint8_t* row, const Vec4f* out,
                                                     uint32_t count, SpanWritten written, SpanWritten opaque) {
  const uint32_t b = std::min(written.begin, count), e = std::clamp(written.end, b, count);
  // Most spans (text, the edges of shapes) have neither a run of one colour nor an opaque part; the
  // inside rows of an opaque rectangle without a run are its opaque part alone.
  if (d.blend == BlendKind::Premultiplied && d.all_channels && written.same_end <= written.same_begin) {
    if (opaque.end <= opaque.begin) return d.blend_levels(row, out, b, e);
    if (opaque.begin <= b && opaque.end >= e) return d.replace_levels(row, out, b, e);
  }
  blend_span_runs(d, row, out, count, b, e, written, opaque);
}

// ---- tiles of linear floats (sRGB targets) ---------------------------------------------------------------

void load_tile_linear(const TargetInfo& target, const PassRecord& pass, const TileStart& start, int32_t tx,
                      int32_t ty, int32_t w, int32_t h, float* px) {
  const TargetInfo& t = start.source ? *start.source : target;
  if (!start.source && pass.load_op == LoadOp::Clear) {
    // Colour channels are encoded only when stored; alpha is stored as it is, so it starts as its level.
    const Color& c = pass.clear_value;
    const float v[4] = {float(c.r), float(c.g), float(c.b), unorm(to_unorm(float(c.a)))};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) std::memcpy(px + 4 * (y * kTileW + x), v, 16);
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = texel_row(t, tx, ty + y);
    float* dst = px + 4 * y * kTileW;
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const uint8_t r = t.bgra ? p[2] : p[0], b = t.bgra ? p[0] : p[2];
      dst[4 * x] = srgb_to_linear(r), dst[4 * x + 1] = srgb_to_linear(p[1]), dst[4 * x + 2] = srgb_to_linear(b);
      dst[4 * x + 3] = unorm(p[3]);
    }
  }
}

bool store_tile_linear(const TargetInfo& t, const PassRecord& pass, int32_t tx, int32_t ty, int32_t w, int32_t h,
                       const float* px) {
  std::array<uint8_t, kTileW * 4> bytes{};  // zeros for a discarding pass
  bool changed = false;
  for (int32_t y = 0; y < h; ++y) {
    const float* src = px + 4 * y * kTileW;
    for (int32_t x = 0; x < w && pass.store_op == StoreOp::Store; ++x) {
      uint8_t* p = bytes.data() + 4 * x;
      p[t.bgra ? 2 : 0] = to_unorm(linear_to_srgb(src[4 * x]));
      p[1] = to_unorm(linear_to_srgb(src[4 * x + 1]));
      p[t.bgra ? 0 : 2] = to_unorm(linear_to_srgb(src[4 * x + 2]));
      p[3] = to_unorm(src[4 * x + 3]);
    }
    changed |= write_row(texel_row(t, tx, ty + y), bytes.data(), std::size_t(w) * 4);
  }
  return changed;
}

// Blends the span's outputs into one row of linear floats, clamped into [0, 1]. Outputs outside
// [begin, end) are zero.
void blend_span_linear(const DrawSetup& d, float* row, const Vec4f* out, uint32_t count, SpanWritten written) {
  const Flags mask = d.pipeline->write_mask;
  const uint32_t b = std::min(written.begin, count), e = std::clamp(written.end, b, count);
  if (d.blend == BlendKind::Replace) {
    for (uint32_t i = 0; i < count; ++i) {
      float s[4];
      span_output(out, i, b, e, s);
      for (int k = 0; k < 4; ++k)
        if (mask & (1u << k)) row[4 * i + k] = s[k];
    }
    return;
  }
  blend_any(d, row, out, count, b, e, [](float v) { return v; }, [](float v) { return std::clamp(v, 0.0f, 1.0f); });
}
// Pixel range [lo, hi) of a triangle on the row with centre py (sub-pixels), within [x0, x1).
inline bool triangle_row(const Prim& p, int64_t py, int32_t x0, int32_t x1, int32_t& lo, int32_t& hi) {
  int64_t l = x0, h = x1;  // pixel indices
  for (int e = 0; e < 3; ++e) {
    const int64_t a = p.ea[e];
    const int64_t rest = p.eb[e] * py + p.ec[e] - p.ebias[e];  // inside: a * px + rest >= 0
    if (a == 0) {
      if (rest < 0) return false;
    } else if (a > 0) {
      // px >= -rest / a, px = 256 i + 128
      const int64_t pmin = ceil_div(-rest, a);
      l = std::max(l, ceil_div(pmin - kSub / 2, kSub));
    } else {
      const int64_t pmax = floor_div(rest, -a);
      h = std::min(h, floor_div(pmax - kSub / 2, kSub) + 1);
    }
    if (l >= h) return false;
  }
  lo = static_cast<int32_t>(l);
  hi = static_cast<int32_t>(h);
  return true;
}


// A tile's rectangle in target pixels.
struct TileRect {
  int32_t x, y, w, h;
};

// Hidden runs inside a span shorter than this are shaded all the same: splitting the span costs a
// second call to the loop and its set-up, more than a few pixels.
constexpr int32_t kMinHiddenRun = 16;

// At most this many covers are looked at per prim; leaving some out only shades more.
constexpr int kMaxCovers = 16;

// The parts of the span [lo, hi) on row `y` that the covers do not hide, in order (none when all of it is
// hidden), and the rows they hold for: every row from y up to `until` meets the same covers, none of
// whose top or bottom edges lies between, so a span of the same lo and hi there has the same parts (a
// rectangle's rows all do). Worked out again only where that ends, not on every row.
struct VisiblePieces {
  int32_t from[kMaxCovers + 1], to[kMaxCovers + 1];
  int count = 0;
  int32_t lo = 0, hi = 0;
  int32_t until = INT32_MIN;

  bool hold(int32_t y, int32_t span_lo, int32_t span_hi) const { return y < until && span_lo == lo && span_hi == hi; }

  void find(const Cover* const* covers, int cover_count, int32_t y, int32_t span_lo, int32_t span_hi) {
    lo = span_lo, hi = span_hi, until = INT32_MAX, count = 0;
    // The covers' runs on this row, cut to the span, by where they start.
    int32_t a[kMaxCovers], b[kMaxCovers];
    int runs = 0;
    for (int k = 0; k < cover_count; ++k) {
      const PixelRect& r = covers[k]->r;
      const int32_t ra = std::max(r.x0, lo), rb = std::min(r.x1, hi);
      if (ra >= rb) continue;  // beside the span on every row
      if (y < r.y0) {
        until = std::min(until, r.y0);
        continue;
      }
      if (y >= r.y1) continue;
      until = std::min(until, r.y1);
      int j = runs++;
      for (; j > 0 && a[j - 1] > ra; --j) a[j] = a[j - 1], b[j] = b[j - 1];
      a[j] = ra, b[j] = rb;
    }
    int32_t start = lo;  // of the visible piece being built
    for (int k = 0; k < runs;) {
      // One hidden run: this cover and those overlapping or touching it.
      const int32_t ha = a[k];
      int32_t hb = b[k];
      for (++k; k < runs && a[k] <= hb; ++k) hb = std::max(hb, b[k]);
      if (ha > lo && hb < hi && hb - ha < kMinHiddenRun) continue;  // a short hole inside: shaded
      if (ha > start) from[count] = start, to[count++] = ha;
      start = hb;
    }
    if (start < hi) from[count] = start, to[count++] = hi;
  }
};

// The varying components (bit 4 * slot + component) that start every row of a rectangle with the same
// bits, its first and last rows lying fy_first and fy_last below ry: a row's start is along_x + ddy * fy,
// and with a zero ddy, ddy * fy is a zero signed by ddy's and fy's signs, which adds nothing to any
// along_x but -0, where it gives -0 or +0 by those signs. fy changes sign at most once from row to row,
// so the two ends tell (the rows of a rectangle lie on one side of its corner ry in any case).
uint64_t alike_components(const Vec4f* planes, uint32_t n, const Vec4f* along_x, float fy_first, float fy_last) {
  if (!std::isfinite(fy_first) || !std::isfinite(fy_last)) return 0;
  const bool one_side = std::signbit(fy_first) == std::signbit(fy_last);
  // A slot's four components at once, bit c of each mask for component c: a zero ddy (either sign; NaN
  // is none), and along_x exactly -0 (its bits the sign bit alone).
  uint64_t alike = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const int zero_dy = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&planes[2 * n + k].x), _mm_setzero_ps()));
    const __m128i a = _mm_castps_si128(_mm_loadu_ps(&along_x[k].x));
    const int negative_zero = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, _mm_set1_epi32(INT32_MIN))));
    alike |= uint64_t(unsigned(zero_dy & (one_side ? 15 : ~negative_zero))) << (4 * k);
  }
  return alike;
}

// a + d * f, component by component: one multiply and then one add in each lane, as the four scalar
// expressions round them. Written out over one vector, as the compiler, left to itself, turned the loops
// over a prim's slots into vectors across four slots, gathered and shuffled back.
[[gnu::always_inline]] inline Vec4f plus_times(const Vec4f& a, const Vec4f& d, float f) {
  Vec4f r;
  _mm_storeu_ps(&r.x, _mm_add_ps(_mm_loadu_ps(&a.x), _mm_mul_ps(_mm_loadu_ps(&d.x), _mm_set1_ps(f))));
  return r;
}

// Slots slots[0 .. count) of a row started at fy below the prim's corner, as plus_times starts them. Not
// inlined: the few rows with more than one changing slot take it, and inlined the compiler made ready
// the addresses of every slot the list might name before each call's rows.
[[gnu::noinline]] void start_slots(Vec4f* row, const uint8_t* slots, uint32_t count, const Vec4f* along_x,
                                   const Vec4f* ddy, float fy) {
  for (uint32_t j = 0; j < count; ++j) row[slots[j]] = plus_times(along_x[slots[j]], ddy[slots[j]], fy);
}

// The pipeline's fragment loop over the span; what it wrote.
[[gnu::always_inline]] inline SpanWritten shade_span(const RenderPipelineState& pipe, const FragmentSpan& span) {
  return pipe.shade(span);
}

// The later covers reaching into one prim's part of a tile.
struct CoversOver {
  const Cover* at[kMaxCovers];
  int count = 0;
  bool hidden = false;  // one covers all of the part: nothing of the prim shows
};

// One prim's part of a tile: rows [y0, y1), columns [cx0, cx1), and its own opaque part there.
struct PrimPart {
  const Prim& p;
  const DrawSetup& d;
  uint32_t n;       // varyings
  const Vec4f* pl;  // planes: value, d/dx, d/dy of each varying
  int32_t y0, y1, cx0, cx1;
  PixelRect own;  // the prim's opaque part, cut to its box and the tile

  // The part of [from, to) the opaque part takes on its rows, and on row y.
  [[gnu::always_inline]] SpanWritten opaque_columns(int32_t from, int32_t to) const {
    const int32_t a = std::clamp(own.x0, from, to), b = std::clamp(own.x1, a, to);
    return SpanWritten{uint32_t(a - from), uint32_t(b - from)};
  }
  [[gnu::always_inline]] SpanWritten opaque_in(int32_t y, int32_t from, int32_t to) const {
    if (y < own.y0 || y >= own.y1) return SpanWritten{};
    return opaque_columns(from, to);
  }
};

// What the spans of one prim's part share: the entry's set-up, made from its first span, and the varying
// slots that a row after the first works out again.
struct SharedRows {
  bool to_prepare = false;
  const SpanSetup* prepared = nullptr;
  std::array<uint8_t, kMaxVaryings> moving;
  uint32_t moving_count = 0;
};

// Shades the prims of a tile's bin span by span, in order, and hands each span's outputs to
// blend(draw, x, y, count, out, written, opaque), x and y the first pixel's within the tile and opaque
// the outputs inside the prim's own opaque part. Pixels that a later prim's opaque part covers are left
// out. blend_plain(draw, x, y, out, b, e) blends as blend would a premultiplied span of the outputs
// [b, e) with no run of one colour and no opaque part.
//
// The steps, prim by prim: its part of the tile and the later covers over it (part_of, covers_over);
// where its rows start and what they share (start_along_x, share_rows); then its rows, several to a
// call where the entry takes them (shade_row_calls), one at a time otherwise (shade_each_row).
template <class Blend, class BlendPlain>
class BinDrawer {
 public:
  BinDrawer(const PassScratch& s, const TileRect& r, TileBuffer& buf, Blend& blend, BlendPlain& blend_plain)
      : s_(s), r_(r), buf_(buf), blend_(blend), blend_plain_(blend_plain) {}

  void draw(std::span<const uint32_t> bin) {
    collect_covers(bin);
    const std::vector<Cover>& covers = buf_.covers;
    std::size_t next_cover = 0;  // the first cover of a prim after the current one
    for (uint32_t at = 0; at < bin.size(); ++at) {
      const PrimPart part = part_of(s_.prims[bin[at]]);
      if (part.cx0 >= part.cx1) continue;
      while (next_cover < covers.size() && covers[next_cover].at <= at) ++next_cover;
      const CoversOver over = covers_over(part, next_cover);
      if (over.hidden) continue;
      if (part.p.rect) start_along_x(part.pl, part.n, float(part.cx0) + 0.5f - part.p.rx);
      SharedRows shared = share_rows(part);
      if (rows_in_calls(part, over.count)) {
        shade_row_calls(part, over, shared);
      } else {
        shade_each_row(part, over, shared);
      }
    }
  }

 private:
  // The opaque parts of the bin's prims cut to the tile: earlier prims' pixels there cannot show.
  void collect_covers(std::span<const uint32_t> bin) {
    std::vector<Cover>& covers = buf_.covers;
    covers.clear();
    for (uint32_t at = 0; at < bin.size(); ++at) {
      const Prim& p = s_.prims[bin[at]];
      const PixelRect& o = p.opaque;
      const PixelRect c{std::max({o.x0, p.x0, r_.x}), std::max({o.y0, p.y0, r_.y}),
                        std::min({o.x1, p.x1, r_.x + r_.w}), std::min({o.y1, p.y1, r_.y + r_.h})};
      if (!c.empty()) covers.push_back({at, c});
    }
  }

  PrimPart part_of(const Prim& p) const {
    const int32_t y0 = std::max(p.y0, r_.y), y1 = std::min(p.y1, r_.y + r_.h);
    const int32_t cx0 = std::max(p.x0, r_.x), cx1 = std::min(p.x1, r_.x + r_.w);
    const DrawSetup& d = s_.draws[p.draw];
    const PixelRect own{std::max(p.opaque.x0, cx0), std::max(p.opaque.y0, y0), std::min(p.opaque.x1, cx1),
                        std::min(p.opaque.y1, y1)};
    return PrimPart{p, d, d.varyings, s_.planes.data() + p.plane, y0, y1, cx0, cx1, own};
  }

  // The covers from `first` on that reach into the part; hidden when one covers all of it.
  CoversOver covers_over(const PrimPart& part, std::size_t first) const {
    const std::vector<Cover>& covers = buf_.covers;
    CoversOver over;
    for (std::size_t k = first; k < covers.size() && over.count < kMaxCovers; ++k) {
      const PixelRect& c = covers[k].r;
      if (c.x0 >= part.cx1 || c.x1 <= part.cx0 || c.y0 >= part.y1 || c.y1 <= part.y0) continue;
      if (c.x0 <= part.cx0 && c.x1 >= part.cx1 && c.y0 <= part.y0 && c.y1 >= part.y1) {
        over.hidden = true;
        break;
      }
      over.at[over.count++] = &covers[k];
    }
    return over;
  }

  // A span's varyings at its first pixel are v + dx * fx + dy * fy, summed in that order; along_x holds
  // v + dx * fx, the same on every row of a rectangle, whose rows all start at the same pixel.
  [[gnu::always_inline]] void start_along_x(const Vec4f* pl, uint32_t n, float fx) {
    for (uint32_t k = 0; k < n; ++k) along_x_[k] = plus_times(pl[k], pl[n + k], fx);
  }

  // A rectangle's rows all start at cx0 with the same count and step, so the entry's set-up for them can
  // be done once (NativeFragmentEntry::prepare), from the first row's span. The same components let the
  // rows after the first work out only the slots that change (on the rectangle pipelines the position
  // alone).
  SharedRows share_rows(const PrimPart& part) const {
    const Prim& p = part.p;
    const uint32_t n = part.n;
    const NativeFragmentEntry& entry = *part.d.pipeline->fragment;
    const uint64_t alike = p.rect ? alike_components(part.pl, n, along_x_.data(), float(part.y0) + 0.5f - p.ry,
                                                     float(part.y1 - 1) + 0.5f - p.ry)
                                  : 0;
    const uint64_t reads = entry.prepare_reads;
    SharedRows shared;
    shared.to_prepare =
        p.rect && entry.prepare && (n == kMaxVaryings || reads >> (4 * n) == 0) && (reads & ~alike) == 0;
    for (uint32_t k = 0; k < n; ++k)
      if ((alike >> (4 * k) & 15) != 15) shared.moving[shared.moving_count++] = static_cast<uint8_t>(k);
    return shared;
  }

  // Whether the part's rows go to the entry several at a time: a rectangle's, or a triangle's whose rows
  // in the tile all cover [cx0, cx1) (a full-screen triangle cut by the scissor and the tile), taken as
  // a rectangle's, each row's varyings started as shade_each_row starts them (along_x at cx0, started
  // here for such a triangle).
  bool rows_in_calls(const PrimPart& part, int over_count) {
    const Prim& p = part.p;
    if (!part.d.pipeline->fragment->shades_rows) return false;
    if (p.rect) return true;
    if (over_count != 0) return false;
    for (int32_t y = part.y0; y < part.y1; ++y) {
      int32_t lo = 0, hi = 0;
      if (!triangle_row(p, int64_t(y) * kSub + kSub / 2, part.cx0, part.cx1, lo, hi) || lo != part.cx0 ||
          hi != part.cx1)
        return false;
    }
    start_along_x(part.pl, part.n, float(part.cx0) + 0.5f - p.rx);
    return true;
  }

  // The entry's set-up made from the prim's first span, when it makes one.
  [[gnu::always_inline]] void prepare_once(SharedRows& shared, const PrimPart& part, FragmentSpan& span) {
    if (shared.to_prepare) {
      shared.to_prepare = false;
      if (part.d.pipeline->fragment->prepare(span, setup_)) shared.prepared = &setup_;
    }
    span.setup = shared.prepared;
  }

  // Rows in calls of several: each row's varyings start as shade_each_row starts them. Under covers, a
  // band of rows between their top and bottom edges has the same visible pieces on every row, and each
  // piece is shaded for the band's rows together, a window of the span's columns (a rectangle under an
  // opaque card was a call per row and piece, four in five of the frame's calls).
  void shade_row_calls(const PrimPart& part, const CoversOver& over, SharedRows& shared) {
    const Prim& p = part.p;
    const DrawSetup& d = part.d;
    const uint32_t n = part.n;
    const Vec4f* const pl = part.pl;
    const int32_t cx0 = part.cx0, cx1 = part.cx1, y1 = part.y1;
    const uint32_t count = static_cast<uint32_t>(cx1 - cx0);
    const auto per_call = static_cast<int32_t>(std::max(1u, kRowOutputs / count));
    bool first_call = true;
    int32_t rows_filled = 1;  // the row places holding the alike slots
    // Most rectangles have one slot that changes from row to row (their position): its along_x and ddy
    // kept in registers for every row, as plus_times would read them. The prim's fields are read once,
    // not again after every store of a row's slots.
    const float ry = p.ry;
    const uint32_t moving_count = shared.moving_count;
    const uint32_t first_moving = moving_count > 0 ? shared.moving[0] : 0;
    const __m128 moving_x = _mm_loadu_ps(&along_x_[first_moving].x);
    const __m128 moving_dy = moving_count > 0 ? _mm_loadu_ps(&pl[2 * n + first_moving].x) : _mm_setzero_ps();
    VisiblePieces pieces;
    pieces.count = 1, pieces.from[0] = cx0, pieces.to[0] = cx1;
    for (int32_t y = part.y0; y < y1;) {
      int32_t band_end = y1;
      if (over.count > 0) {
        pieces.find(over.at, over.count, y, cx0, cx1);
        band_end = std::min(pieces.until, y1);
        if (pieces.count == 0) {
          y = band_end;
          continue;
        }
      }
      while (y < band_end) {
        const int32_t rows = std::min(per_call, band_end - y);
        Vec4f* const first_row_varyings = buf_.row_varyings.data();
        if (first_call) {
          const float fy = float(y) + 0.5f - ry;
          for (uint32_t j = 0; j < n; ++j) first_row_varyings[j] = plus_times(along_x_[j], pl[2 * n + j], fy);
        }
        // The alike slots keep the first row's bits: a row's place holds them once it has been used (row
        // 0's from the first call), as the calls after the first use the same places. The places not yet
        // used take them as whole rows, doubling the filled rows with each copy (a row at a time, slot by
        // slot, was a fifth of this loop's instructions); their moving slots are started below.
        for (int32_t filled = rows_filled; filled < rows;) {
          const int32_t more = std::min(filled, rows - filled);
          std::memcpy(first_row_varyings + std::size_t(filled) * n, first_row_varyings,
                      sizeof(Vec4f) * n * std::size_t(more));
          filled += more;
        }
        // float(y + k) + 0.5f stepped by adding one: a target's rows are far below 2^22, where every
        // half-integer is a float and the sums are exact, so the bits are those of the conversion.
        const int32_t k0 = first_call ? 1 : 0;
        float centre = float(y + k0) + 0.5f;
        for (int32_t k = k0; k < rows; ++k, centre += 1.0f) {
          const float fy = centre - ry;
          Vec4f* row = first_row_varyings + std::size_t(k) * n;
          if (moving_count == 1) {
            _mm_storeu_ps(&row[first_moving].x, _mm_add_ps(moving_x, _mm_mul_ps(moving_dy, _mm_set1_ps(fy))));
            continue;
          }
          start_slots(row, shared.moving.data(), moving_count, along_x_.data(), pl + 2 * n, fy);
        }
        first_call = false;
        rows_filled = std::max(rows_filled, rows);
        FragmentSpan span{cx0, y, count, buf_.row_varyings.data(), pl + n, &d.resources, buf_.out.data()};
        prepare_once(shared, part, span);
        span.rows = static_cast<uint32_t>(rows);
        span.row_varyings = n;
        span.row_stride = count;
        span.written = buf_.written.data();
        blend_pieces(part, pieces, span, y, rows);
        y += rows;
      }
    }
  }

  // Each visible piece of a call's rows shaded and blended before the next is shaded: a loop may write
  // outputs outside its window. Without covers the one piece is the whole span, whose ranges need no
  // cutting.
  [[gnu::always_inline]] void blend_pieces(const PrimPart& part, const VisiblePieces& pieces, FragmentSpan& span,
                                           int32_t y, int32_t rows) {
    const DrawSetup& d = part.d;
    const PixelRect& own = part.own;
    const int32_t cx0 = part.cx0;
    const uint32_t count = span.count;
    for (int j = 0; j < pieces.count; ++j) {
      const int32_t from = pieces.from[j], to = pieces.to[j];
      span.from = static_cast<uint32_t>(from - cx0);
      span.to = static_cast<uint32_t>(to - cx0);
      const SpanWritten one = shade_span(*d.pipeline, span);
      if (rows == 1) buf_.written[0] = one;
      const uint32_t width = span.to - span.from;
      const Vec4f* outputs = buf_.out.data() + span.from;
      const SpanWritten columns = part.opaque_columns(from, to);
      auto opaque_on = [&](int32_t row_y) __attribute__((always_inline)) {
        return row_y >= own.y0 && row_y < own.y1 ? columns : SpanWritten{};
      };
      // Rows of a premultiplied draw that its opaque part misses and without a run of one colour (most
      // rows of text and shapes) go to blend_plain with their written outputs; the checks that take them
      // there, but for the run, are the same for all of a call's rows.
      const bool plain = d.blend == BlendKind::Premultiplied && d.all_channels &&
                         (columns.end <= columns.begin || own.y0 >= y + rows || own.y1 <= y);
      const bool whole = width == count;
      // Loops that shade the whole span anyway report ranges beyond the window.
      auto in = [&](uint32_t v) { return std::clamp(v, span.from, span.to) - span.from; };
      auto each_row = [&](auto cut) __attribute__((always_inline)) {
        for (int32_t k = 0; k < rows; ++k) {
          const SpanWritten w = cut(buf_.written[k]);
          const Vec4f* row_out = outputs + std::size_t(k) * count;
          if (plain && w.same_end <= w.same_begin) {
            const uint32_t b = std::min(w.begin, width), e = std::clamp(w.end, b, width);
            blend_plain_(d, from - r_.x, y + k - r_.y, row_out, b, e);
            continue;
          }
          blend_(d, from - r_.x, y + k - r_.y, width, row_out, w, opaque_on(y + k));
        }
      };
      if (whole) {
        each_row([](SpanWritten w) { return w; });
      } else {
        each_row([&](SpanWritten w) { return SpanWritten{in(w.begin), in(w.end), in(w.same_begin), in(w.same_end)}; });
      }
    }
  }

  // Rows one call each: a triangle's cut to its edges, or a rectangle's whose entry takes one row a call.
  void shade_each_row(const PrimPart& part, const CoversOver& over, SharedRows& shared) {
    const Prim& p = part.p;
    const DrawSetup& d = part.d;
    const uint32_t n = part.n;
    const Vec4f* const pl = part.pl;
    bool first_row = true;
    VisiblePieces pieces;
    for (int32_t y = part.y0; y < part.y1; ++y) {
      int32_t lo = part.cx0, hi = part.cx1;
      if (!p.rect) {
        if (!triangle_row(p, int64_t(y) * kSub + kSub / 2, part.cx0, part.cx1, lo, hi)) continue;
        start_along_x(pl, n, float(lo) + 0.5f - p.rx);
      }
      const float fy = float(y) + 0.5f - p.ry;
      auto start_slot = [&](uint32_t k) __attribute__((always_inline)) {
        base_[k] = plus_times(along_x_[k], pl[2 * n + k], fy);
      };
      if (first_row || !p.rect) {
        for (uint32_t k = 0; k < n; ++k) start_slot(k);
      } else {
        for (uint32_t j = 0; j < shared.moving_count; ++j) start_slot(shared.moving[j]);
      }
      first_row = false;
      const uint32_t count = static_cast<uint32_t>(hi - lo);
      FragmentSpan span{lo, y, count, base_.data(), pl + n, &d.resources, buf_.out.data()};
      prepare_once(shared, part, span);
      if (over.count == 0) {
        blend_(d, lo - r_.x, y - r_.y, count, buf_.out.data(), shade_span(*d.pipeline, span),
               part.opaque_in(y, lo, hi));
        continue;
      }
      // The visible parts are shaded with the span's own start and varyings, so their pixels are the
      // whole span's.
      if (!pieces.hold(y, lo, hi)) pieces.find(over.at, over.count, y, lo, hi);
      for (int k = 0; k < pieces.count; ++k) {
        const int32_t from = pieces.from[k], to = pieces.to[k];
        span.from = static_cast<uint32_t>(from - lo);
        span.to = static_cast<uint32_t>(to - lo);
        const SpanWritten w = shade_span(*d.pipeline, span);
        // Loops that shade the whole span anyway report ranges beyond the window.
        auto in = [&](uint32_t v) { return std::clamp(v, span.from, span.to) - span.from; };
        blend_(d, from - r_.x, y - r_.y, span.to - span.from, buf_.out.data() + span.from,
               SpanWritten{in(w.begin), in(w.end), in(w.same_begin), in(w.same_end)}, part.opaque_in(y, from, to));
      }
    }
  }

  const PassScratch& s_;
  const TileRect& r_;
  TileBuffer& buf_;
  Blend& blend_;
  BlendPlain& blend_plain_;
  std::array<Vec4f, kMaxVaryings> base_{}, along_x_{};
  SpanSetup setup_;  // the current prim's, when its entry made one
};

template <class Blend, class BlendPlain>
void draw_bin(const PassScratch& s, const TileRect& r, std::span<const uint32_t> bin, TileBuffer& buf, Blend&& blend,
              BlendPlain&& blend_plain) {
  BinDrawer<std::remove_reference_t<Blend>, std::remove_reference_t<BlendPlain>>(s, r, buf, blend, blend_plain)
      .draw(bin);
}

}  // namespace

DrawSetup make_draw_setup(const DrawCommand& d) {
  DrawSetup setup;
  setup.pipeline = d.pipeline.get();
  setup.resources = resolve(d);
  setup.blend = blend_kind(d.pipeline->blend);
  setup.all_channels = d.pipeline->write_mask == ColorWrite::All;
  setup.blend_levels = premultiplied_blend(d.pipeline->cpu_path);
  setup.replace_levels = replace_blend(d.pipeline->cpu_path);
  setup.blend_colour = premultiplied_colour_blend(d.pipeline->cpu_path);
  setup.fill_levels = at_width(d.pipeline->cpu_path, lanes4::fill_levels, lanes8::fill_levels, lanes16::fill_levels);
  setup.varyings = d.pipeline->fragment->varying_count;
  for (uint32_t k = 0; k < setup.varyings; ++k) setup.flat[k] = d.pipeline->vertex->varyings[k] == Interpolation::Flat;
  return setup;
}

void build_draw(PassScratch& s, uint32_t index, const DrawCommand& d, uint32_t width, uint32_t height) {
  PrimBuilder builder(s, width, height);
  build_draw_prims(s, builder, index, d, float(width), float(height));
}

std::shared_ptr<TileBuffer> make_tile_buffer() { return std::make_shared<TileBuffer>(); }

namespace {

// Asks for the target's texels under the tile while it is drawn: storing it compares every row with
// them, and after a frame's other passes they are rarely still cached (the wait showed as a fifth of the
// time of a tile's store). The store asks for its rows once more shortly before it compares them.
void prefetch_tile(const TargetInfo& t, int32_t tx, int32_t ty, int32_t w, int32_t h) {
  const std::size_t n = std::size_t(w) * t.channels, row_bytes = t.texture->row_bytes;
  const uint8_t* const first = texel_row(t, tx, ty);
  for (int32_t y = 0; y < h; ++y) prefetch_bytes(first + std::size_t(y) * row_bytes, n);
}

// Whether a prim of `bin` is opaque over all of the tile.
bool covered(const PassScratch& s, std::span<const uint32_t> bin, const TileRect& r) {
  for (const uint32_t i : bin) {
    const Prim& p = s.prims[i];
    const PixelRect& o = p.opaque;
    if (std::max(o.x0, p.x0) <= r.x && std::max(o.y0, p.y0) <= r.y && std::min(o.x1, p.x1) >= r.x + r.w &&
        std::min(o.y1, p.y1) >= r.y + r.h)
      return true;
  }
  return false;
}

}  // namespace

bool shade_tile(const PassScratch& s, const TargetInfo& t, const PassRecord& pass, const TileStart& start,
                uint32_t tile, uint32_t tiles_x, std::span<const uint32_t> bin, TileBuffer& buf) {
  const int32_t tx = static_cast<int32_t>(tile % tiles_x) * kTileW, ty = static_cast<int32_t>(tile / tiles_x) * kTileH;
  const int32_t w = std::min<int32_t>(kTileW, static_cast<int32_t>(t.width) - tx);
  const int32_t h = std::min<int32_t>(kTileH, static_cast<int32_t>(t.height) - ty);
  if (bin.empty() && !start.source && pass.load_op == LoadOp::Load && pass.store_op == StoreOp::Store) return false;
  const TileRect r{tx, ty, w, h};
  if (t.srgb) {
    load_tile_linear(t, pass, start, tx, ty, w, h, buf.linear.data());
    auto blend = [&](const DrawSetup& d, int32_t x, int32_t y, uint32_t count, const Vec4f* out,
                     SpanWritten written, SpanWritten) {
      blend_span_linear(d, buf.linear.data() + 4 * (y * kTileW + x), out, count, written);
    };
    draw_bin(s, r, bin, buf, blend, [&](const DrawSetup& d, int32_t x, int32_t y, const Vec4f* out, uint32_t b,
                                        uint32_t e) { blend(d, x, y, e, out, SpanWritten{b, e}, SpanWritten{}); });
    return store_tile_linear(t, pass, tx, ty, w, h, buf.linear.data());
  }
  // A tile the clear colour alone (the parts of a blur pass's targets that no scissor reaches) is one row
  // of it, stored on every row: the other rows were filled only to be compared.
  if (bin.empty() && pass.load_op == LoadOp::Clear && !start.source) {
    load_tile_levels(t, pass, start, tx, ty, w, 1, buf.levels.data());
    prefetch_tile(t, tx, ty, w, h);
    return store_tile_levels(t, pass, tx, ty, w, h, buf.levels.data(), 0);
  }
  // A clear that an opaque prim then covers everywhere cannot show (a launcher's background does this
  // on every tile), and the tile's last levels, finite like any, blend with an opaque source to the
  // source alone.
  if (!(pass.load_op == LoadOp::Clear && !start.source && covered(s, bin, r)))
    load_tile_levels(t, pass, start, tx, ty, w, h, buf.levels.data());
  prefetch_tile(t, tx, ty, w, h);
  draw_bin(s, r, bin, buf, [&](const DrawSetup& d, int32_t x, int32_t y, uint32_t count, const Vec4f* out,
                               SpanWritten written, SpanWritten opaque) {
    blend_span_levels(d, buf.levels.data() + 4 * (y * kTileW + x), out, count, written, opaque);
  }, [&](const DrawSetup& d, int32_t x, int32_t y, const Vec4f* out, uint32_t b, uint32_t e) {
    d.blend_levels(buf.levels.data() + 4 * (y * kTileW + x), out, b, e);
  });
  return store_tile_levels(t, pass, tx, ty, w, h, buf.levels.data());
}

}  // namespace orvl::wgpu::detail
