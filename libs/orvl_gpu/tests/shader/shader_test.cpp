// The shader module's twins on the CPU device: the edge cases of the distance fields, fills, clips and
// texture reads, drawn through the renderer's own pipelines.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "harness.hpp"
#include "orvl_gpu/draw/instances.hpp"
#include "orvl_gpu/shader/shader.hpp"
#include "orvl_gpu/shader/twins.hpp"

namespace orvl::shader {
namespace {

using testing::Draw;
using testing::Harness;
using testing::bytes_of;

constexpr float kPi = std::numbers::pi_v<float>;

struct Pixels {
  std::vector<uint8_t> bytes;
  uint32_t width;
  std::array<int, 4> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = bytes.data() + 4 * (y * width + x);
    return {p[0], p[1], p[2], p[3]};
  }
  int alpha(uint32_t x, uint32_t y) const { return at(x, y)[3]; }
};

class ShaderTest : public ::testing::Test {
 protected:
  Pixels draw(uint32_t w, uint32_t h, std::vector<Draw> draws) {
    return {gpu.render(w, h, {0, 0, 0, 0}, draws), w};
  }
  static Draw rects(std::initializer_list<orvl::RectIn> r) {
    std::vector<orvl::RectIn> v(r);
    return {"orvel-rect-pipeline", bytes_of<orvl::RectIn>(v), static_cast<uint32_t>(v.size()), 6, {}};
  }
  static Draw paths(std::initializer_list<orvl::PathIn> r) {
    std::vector<orvl::PathIn> v(r);
    return {"orvel-path-pipeline", bytes_of<orvl::PathIn>(v), static_cast<uint32_t>(v.size()), 6, {}};
  }
  static Draw quads(const char* pipeline, std::initializer_list<orvl::IconIn> r, wgpu::BindGroup image = {}) {
    std::vector<orvl::IconIn> v(r);
    return {pipeline, bytes_of<orvl::IconIn>(v), static_cast<uint32_t>(v.size()), 6, image};
  }
  void TearDown() override { EXPECT_TRUE(gpu.errors.empty()) << gpu.errors.front(); }

  Harness gpu;
};

orvl::RectIn solid(Rect r, Rgba c, float radius = 0, float border = 0, float soft = 0) {
  orvl::RectIn in;
  in.rect = r;
  in.fill = c;
  in.params = {radius, border, soft, 0};
  in.bounds = kNoClip;
  return in;
}

TEST_F(ShaderTest, TheNinePipelinesBuildWithTheRendererLayouts) {
  ASSERT_EQ(gpu.pipelines.size(), 9u);
  for (const auto& [label, p] : gpu.pipelines) EXPECT_TRUE(p.valid()) << label;
  EXPECT_TRUE(gpu.module.valid());
}

TEST_F(ShaderTest, AnOversizedRadiusMakesAStadium) {
  const Pixels big = draw(40, 20, {rects({solid({4, 4, 30, 10}, {1, 1, 1, 1}, 500)})});
  const Pixels exact = draw(40, 20, {rects({solid({4, 4, 30, 10}, {1, 1, 1, 1}, 5)})});
  EXPECT_EQ(big.bytes, exact.bytes);
  EXPECT_EQ(big.alpha(4, 4), 0);    // the corner is cut away
  EXPECT_EQ(big.alpha(19, 9), 255);  // the middle is full
}

TEST_F(ShaderTest, PixelCentresOnTheBoundsAreDrawn) {
  orvl::RectIn r = solid({0, 0, 40, 10}, {1, 1, 1, 1});
  r.bounds = {10.5f, 0, 20.5f, 10};
  const Pixels p = draw(40, 10, {rects({r})});
  EXPECT_EQ(p.alpha(9, 5), 0);
  EXPECT_EQ(p.alpha(10, 5), 255);
  EXPECT_EQ(p.alpha(20, 5), 255);
  EXPECT_EQ(p.alpha(21, 5), 0);
}

TEST_F(ShaderTest, ShadowFadesOverItsSoftnessCentredOnTheOutline) {
  // Outline at x = 40.5: the pixel centre 40.5 lies on it, 28.5 twelve pixels inside, 52.5 twelve outside.
  const Pixels p = draw(120, 120, {rects({solid({40.5f, 10, 70, 100}, {1, 1, 1, 1}, 0, 0, 24)})});
  EXPECT_EQ(p.alpha(52, 60), 255);
  EXPECT_NEAR(p.alpha(40, 60), 128, 1);
  EXPECT_EQ(p.alpha(28, 60), 0);
  // The quad grows by 1 + softness on every side.
  Scope m;
  m.screen = {100, 100, 0, 0};
  const RectIn in{{40, 10, 70, 100}, {}, {}, {0, 0, 24, 0}, {}, {}, {}};
  EXPECT_FLOAT_EQ(vs_rect(m, 0, in).px.x, 15.0f);
  EXPECT_FLOAT_EQ(vs_rect(m, 0, in).px.y, -15.0f);
  EXPECT_FLOAT_EQ(vs_rect(m, 2, in).px.x, 135.0f);
  EXPECT_FLOAT_EQ(vs_rect(m, 2, in).px.y, 135.0f);
}

TEST_F(ShaderTest, BorderOnATransparentFillShowsOnlyTheBand) {
  orvl::RectIn r = solid({10, 10, 30, 30}, {0, 0, 1, 0}, 0, 2);
  r.border = {1, 0, 0, 1};
  const Pixels p = draw(50, 50, {rects({r})});
  EXPECT_EQ(p.at(10, 25), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(p.at(11, 25), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(p.at(12, 25)[3], 0);
  EXPECT_EQ(p.at(25, 25)[3], 0);
}

// A shallow ramp, eight levels over 256 pixels, rounded to 8 bits without a dither is bands of one level
// some 32 pixels wide: the mean of a small patch then misses the ramp by up to half a level. Dithered,
// every 4 x 4 patch (one period of the threshold pattern) keeps the ramp's own mean, which the twin's fill
// gives without rounding, and flat fills are not touched.
TEST_F(ShaderTest, GradientsAreDitheredAndFlatFillsAreNot) {
  constexpr uint32_t w = 256, h = 48;
  const Rgba from{40 / 255.0f, 80 / 255.0f, 120 / 255.0f, 1}, to{48 / 255.0f, 84 / 255.0f, 128 / 255.0f, 1};
  struct Case {
    const char* name;
    float code, angle;
  };
  const Case cases[] = {
      {"linear along x", kFillLinear, 0},
      {"linear at the banner's angle", kFillLinear, 0.35f},
      {"radial", kFillRadial, 0},
  };
  const vec4 ramp_from{from.r, from.g, from.b, 1}, ramp_to{to.r, to.g, to.b, 1};
  for (const Case& c : cases) {
    orvl::RectIn r = solid({0, 0, w, h}, from);
    r.fill2 = to;
    r.grad = {c.code, c.angle, 0, 0};
    const Pixels p = draw(w, h, {rects({r})});
    double worst = 0;
    for (uint32_t y0 = 0; y0 < h; y0 += 4) {
      for (uint32_t x0 = 0; x0 < w; x0 += 4) {
        for (int ch = 0; ch < 3; ++ch) {
          double got = 0, want = 0;
          for (uint32_t y = y0; y < y0 + 4; ++y) {
            for (uint32_t x = x0; x < x0 + 4; ++x) {
              const vec2 centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
              const vec4 f = fill_at(centre, {0, 0, w, h}, ramp_from, ramp_to, {c.code, c.angle, 0, 0});
              got += p.at(x, y)[ch];
              want += (ch == 0 ? f.x : ch == 1 ? f.y : f.z) * 255.0;
            }
          }
          worst = std::max(worst, std::fabs(got - want) / 16);
        }
      }
    }
    EXPECT_LT(worst, 0.2) << c.name << ": a patch's mean strays from the ramp by " << worst << " levels";
  }
  // A flat fill between two levels keeps one colour, and so does a gradient between two colours on one
  // level: the offsets stay within half a level.
  orvl::RectIn flat = solid({0, 0, w, h}, {0.3f, 0.5f, 0.7f, 1});
  orvl::RectIn level = solid({0, 0, w, h}, from);
  level.fill2 = {from.r, from.g + 0.02f / 255, from.b - 0.02f / 255, 1};
  level.grad = {kFillLinear, 0.35f, 0, 0};
  for (const orvl::RectIn& r : {flat, level}) {
    const Pixels p = draw(w, h, {rects({r})});
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(p.at(x, y), p.at(0, 0)) << "fill code " << r.grad.x << " at " << x << "," << y;
  }
}

TEST(ShaderFill, GradientsRunFromEdgeToEdge) {
  const vec4 rect{10, 20, 100, 50};
  const vec4 black{0, 0, 0, 1}, white{1, 1, 1, 1};
  struct Case {
    vec4 grad;
    vec2 p;
    float t;
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, {10, 45}, 0.0f},         {{1, 0, 0, 0}, {110, 45}, 1.0f},
      {{1, 0, 0, 0}, {60, 45}, 0.5f},         {{1, kPi / 2, 0, 0}, {60, 20}, 0.0f},
      {{1, kPi / 2, 0, 0}, {60, 70}, 1.0f},   {{1, kPi, 0, 0}, {10, 45}, 1.0f},
      {{2, 0, 0, 0}, {60, 45}, 0.0f},         {{2, 0, 0, 0}, {110, 45}, 1.0f},
      {{2, 0, 0, 0}, {60, 20}, 1.0f},         {{2, 0, 0, 0}, {35, 45}, 0.5f},
      {{2, 0, 0, 0}, {110, 70}, 1.0f},  // beyond the ellipse: held at the end colour
  };
  for (const Case& c : cases) {
    const vec4 got = fill_at(c.p, rect, black, white, c.grad);
    EXPECT_NEAR(got.x, c.t, 1e-5f) << c.grad.x << " " << c.p.x << "," << c.p.y;
    EXPECT_EQ(got.w, 1.0f);
  }
}

TEST(ShaderFill, WaveFieldWithoutIntensityIsTheFlatFill) {
  const vec4 rect{0, 0, 300, 120}, fill{0.2f, 0.3f, 0.4f, 0.9f};
  for (float x : {0.0f, 77.0f, 150.0f, 299.0f}) {
    const vec4 got = fill_at({x, 60}, rect, fill, {}, {3, 12.5f, 0, 0});
    EXPECT_EQ(got.x, fill.x);
    EXPECT_EQ(got.y, fill.y);
    EXPECT_EQ(got.z, fill.z);
    EXPECT_EQ(got.w, fill.w);
  }
  // With intensity it lights up somewhere, and never changes the alpha.
  float most = 0;
  for (float x = 0; x < 300; x += 3) {
    const vec4 got = fill_at({x, 40}, rect, fill, {}, {3, 12.5f, 1, 0});
    most = std::max(most, got.x - fill.x);
    EXPECT_EQ(got.w, fill.w);
  }
  EXPECT_GT(most, 0.2f);
}

TEST(ShaderArc, SweepsAndCaps) {
  const vec2 c{50, 50};
  const float r = 20;
  auto at = [&](float angle) { return vec2{c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; };
  // Full rings either way round.
  EXPECT_NEAR(sd_arc(at(2.5f), c, r, 0, TAU), 0, 1e-4f);
  EXPECT_NEAR(sd_arc(at(2.5f), c, r, 0, -TAU), 0, 1e-4f);
  // A quarter from +x toward +y is the lower right on screen.
  EXPECT_NEAR(sd_arc(at(kPi / 4), c, r, 0, kPi / 2), 0, 1e-4f);
  EXPECT_GT(sd_arc(at(-kPi / 4), c, r, 0, kPi / 2), 10.0f);
  EXPECT_NEAR(sd_arc(at(-kPi / 4), c, r, 0, -kPi / 2), 0, 1e-4f);
  // Round caps: just beyond the end point the distance is to that point.
  EXPECT_NEAR(sd_arc({c.x + r + 3, c.y}, c, r, 0.0f, kPi / 2), 3.0f, 1e-4f);
  // A zero sweep is its caps only, not a ring.
  EXPECT_NEAR(sd_arc(at(kPi), c, r, 0, 0), 2 * r, 1e-3f);
  EXPECT_NEAR(sd_arc(at(0), c, r, 0, 0), 0, 1e-4f);
}

TEST_F(ShaderTest, ZeroLengthSegmentIsADisc) {
  orvl::PathIn seg{{20, 20, 20, 20}, {10, 0, 0, 0}, {1, 1, 1, 1}, kNoClip};
  const Pixels p = draw(40, 40, {paths({seg})});
  EXPECT_EQ(p.alpha(19, 19), 255);
  EXPECT_EQ(p.alpha(22, 19), 255);  // 2.5 from the centre
  EXPECT_EQ(p.alpha(26, 19), 0);    // 6.5 from the centre
  EXPECT_EQ(p.alpha(19, 26), 0);
}

TEST_F(ShaderTest, FullRingArcDrawsAllRound) {
  orvl::PathIn arc{{30, 30, 20, 0}, {3, 1, 0, TAU}, {1, 1, 1, 1}, kNoClip};
  const Pixels p = draw(60, 60, {paths({arc})});
  for (auto [x, y] : {std::pair{49, 29}, {10, 29}, {29, 49}, {29, 10}}) EXPECT_GT(p.alpha(x, y), 200) << x << "," << y;
  EXPECT_EQ(p.alpha(29, 29), 0);
}

TEST_F(ShaderTest, IconUsesAtlasAlphaTimesTintAlphaAndIgnoresItsColours) {
  const uint8_t texel[4] = {10, 20, 30, 200};
  gpu.set_icon_atlas(1, 1, texel);
  orvl::IconIn icon{{2, 2, 8, 8}, {0, 0, 1, 1}, {1, 0.5f, 0, 0.5f}, {}, kNoClip};
  const Pixels p = draw(12, 12, {quads("orvel-icon-pipeline", {icon})});
  EXPECT_EQ(p.at(5, 5), (std::array<int, 4>{100, 50, 0, 100}));
  EXPECT_EQ(p.alpha(1, 5), 0);
}

TEST_F(ShaderTest, GlyphOverAZeroTexelDrawsNothing) {
  const uint8_t atlas[4] = {0, 255, 0, 255};  // R8: texels 0 and 255 alternate
  wgpu::Texture t = gpu.upload(4, 1, wgpu::TextureFormat::R8Unorm, atlas, "orvel-glyph-atlas");
  wgpu::BindGroup g = gpu.image_group(t, "orvel-glyph-bind-group");
  // Sample texel 0 exactly at its centre, then texel 1.
  orvl::IconIn zero{{0, 0, 4, 4}, {0.125f, 0, 0.125f, 1}, {1, 1, 1, 1}, {}, kNoClip};
  orvl::IconIn full{{4, 0, 4, 4}, {0.375f, 0, 0.375f, 1}, {1, 1, 1, 1}, {}, kNoClip};
  const Pixels p = draw(8, 4, {quads("orvel-glyph-pipeline", {zero, full}, g)});
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, 2), (std::array<int, 4>{0, 0, 0, 0}));
  for (uint32_t x = 4; x < 8; ++x) EXPECT_EQ(p.alpha(x, 2), 255);
}

TEST_F(ShaderTest, ImageIsTintedPremultipliedAndRounded) {
  std::vector<uint8_t> px(16 * 16 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 100, px[i + 2] = 50, px[i + 3] = 255;
  wgpu::Texture t = gpu.upload(16, 16, wgpu::TextureFormat::RGBA8Unorm, px);
  orvl::IconIn q{{0, 0, 16, 16}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}, {6, 0, 0, 0}, kNoClip};
  const Pixels p = draw(16, 16, {quads("orvel-image-pipeline", {q}, gpu.image_group(t))});
  EXPECT_EQ(p.at(8, 8), (std::array<int, 4>{100, 50, 25, 128}));
  EXPECT_EQ(p.alpha(0, 0), 0);
}

TEST_F(ShaderTest, BlitCopiesItsSourceAndTheDownsampleAveragesIt) {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (uint32_t i = 0; i < 64; ++i) {
    px[4 * i] = static_cast<uint8_t>(i * 3);
    px[4 * i + 1] = static_cast<uint8_t>(255 - i);
    px[4 * i + 2] = static_cast<uint8_t>((i % 8) * 30);
    px[4 * i + 3] = 255;
  }
  wgpu::Texture src = gpu.upload(8, 8, wgpu::TextureFormat::RGBA8Unorm, px);
  const Pixels copy = draw(8, 8, {{"orvel-blit", {}, 1, 3, gpu.image_group(src)}});
  EXPECT_EQ(copy.bytes, px);
  // A flat source stays flat through the down and up passes.
  std::vector<uint8_t> flat(8 * 8 * 4, 90);
  wgpu::Texture f = gpu.upload(8, 8, wgpu::TextureFormat::RGBA8Unorm, flat);
  const Pixels down = {gpu.render(4, 4, {0, 0, 0, 1}, {{"orvel-blur-down", {}, 1, 3, gpu.image_group(f)}}), 4};
  const Pixels up = {gpu.render(4, 4, {0, 0, 0, 1}, {{"orvel-blur-up", {}, 1, 3, gpu.image_group(f)}}), 4};
  EXPECT_EQ(down.bytes, std::vector<uint8_t>(4 * 4 * 4, 90));
  EXPECT_EQ(up.bytes, std::vector<uint8_t>(4 * 4 * 4, 90));
}

TEST_F(ShaderTest, BlurWindowShowsTheBackdropInsideItsShapeAtItsShare) {
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 3] = 255;
  wgpu::Texture backdrop = gpu.upload(4, 4, wgpu::TextureFormat::RGBA8Unorm, px);
  orvl::RectIn w = solid({4, 4, 12, 12}, {0, 1, 0, 0.5f});
  const Pixels p = draw(20, 20, {{"orvel-blur-window", bytes_of<orvl::RectIn>(std::span(&w, 1)), 1, 6, gpu.image_group(backdrop)}});
  EXPECT_EQ(p.at(10, 10), (std::array<int, 4>{128, 0, 0, 128}));
  EXPECT_EQ(p.alpha(2, 10), 0);
}

TEST_F(ShaderTest, HostileRecordsDrawWithoutFaults) {
  // NaN, infinities and huge values in every field, through every instanced pipeline: the device must
  // neither crash nor report an error, whatever it draws.
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e9f, -5e6f, 0.0f, -0.0f, 1e-30f,
                       7.5f, 33.0f, -2.0f, 6.2831855f};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return odd[(seed >> 8) % std::size(odd)];
  };
  const uint8_t texel[16] = {255, 255, 255, 255, 0, 0, 0, 0, 9, 9, 9, 9, 200, 100, 50, 25};
  gpu.set_icon_atlas(2, 2, texel);
  wgpu::Texture tex = gpu.upload(2, 2, wgpu::TextureFormat::RGBA8Unorm, texel);
  wgpu::BindGroup g = gpu.image_group(tex);
  for (int round = 0; round < 20; ++round) {
    std::vector<float> f(28 * 16);
    for (float& v : f) v = next();
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.data()), reinterpret_cast<const uint8_t*>(f.data()) + f.size() * 4);
    const std::vector<uint8_t> b80(bytes.begin(), bytes.begin() + 80 * 16), b64(bytes.begin(), bytes.begin() + 64 * 16);
    draw(64, 64, {{"orvel-rect-pipeline", bytes, 16, 6, {}},
                  {"orvel-path-pipeline", b64, 16, 6, {}},
                  {"orvel-icon-pipeline", b80, 16, 6, {}},
                  {"orvel-image-pipeline", b80, 16, 6, g},
                  {"orvel-glyph-pipeline", b80, 16, 6, g},
                  {"orvel-blur-window", bytes, 16, 6, g}});
  }
}

// The span adaptors run the twins four, eight or sixteen pixels at a time; every output must equal the
// per-pixel twin's, bit for bit, except where the wave field's sines are computed differently. The loop
// under test is the one this process's devices run, so a run with ORVL_CPU_BASELINE=1 checks the baseline
// loops and one with ORVL_CPU_BASELINE=avx2 the eight-lane ones.
wgpu::FragmentFn fragment_loop(std::string_view name) {
  for (const auto& f : native_module().fragment)
    if (f.name == name) return f.loop(wgpu::process_cpu_path());
  throw std::runtime_error("no entry point");
}

// The lane widths this processor runs, whatever the process's path: width 0 is four lanes, 1 eight
// (AVX2), 2 sixteen (AVX-512), the order of wgpu::CpuPath.
std::size_t lane_widths() { return 1 + static_cast<std::size_t>(wgpu::usable_cpu_path(wgpu::CpuPath::Avx512)); }

// The entry's loop at one width (no falling back to a narrower one, so each width is checked itself).
wgpu::FragmentFn loop_at_width(std::string_view name, std::size_t width) {
  for (const auto& f : native_module().fragment)
    if (f.name == name) {
      const wgpu::FragmentFn fn = width == 0 ? f.fn : width == 1 ? f.fn_avx2 : f.fn_avx512;
      if (!fn) throw std::runtime_error("no loop at that width");
      return fn;
    }
  throw std::runtime_error("no entry point");
}

const char* lanes_label(std::size_t width) {
  return width == 0 ? " (4 lanes)" : width == 1 ? " (8 lanes)" : " (16 lanes)";
}

bool same_bits(const wgpu::Vec4f& a, const vec4& b) {
  const float x[4] = {a.x, a.y, a.z, a.w}, y[4] = {b.x, b.y, b.z, b.w};
  return std::memcmp(x, y, sizeof x) == 0;
}

// A row of fs_rect's lane loop against the twin: the row's pixels i lie at x0 + i * step on row py, with
// the flat inputs of `flat`. Every pixel the loop reports written has the twin's bits; every one it leaves
// out is one the twin draws transparent, and keeps the -1s the output was filled with.
void expect_rect_row_is_twins(const std::vector<wgpu::Vec4f>& out, wgpu::SpanWritten w, float x0, float step,
                              float py, RectOut flat, const std::string& label) {
  for (uint32_t i = 0; i < out.size(); ++i) {
    const float fi = static_cast<float>(i);
    flat.position = {fi + 0.5f, py, 0, 1};
    flat.px = {x0 + fi * step, py};
    const vec4 want = fs_rect(flat);
    if (i < w.begin || i >= w.end) {
      EXPECT_EQ(want.w, 0.0f) << label << ": pixel " << i << " skipped but the twin draws it";
      EXPECT_TRUE(out[i].x == -1 && out[i].y == -1 && out[i].z == -1 && out[i].w == -1)
          << label << ": pixel " << i << " written outside " << w.begin << ".." << w.end;
      continue;
    }
    EXPECT_TRUE(same_bits(out[i], want))
        << label << ": pixel " << i << " of the run " << w.same_begin << ".." << w.same_end << " got " << out[i].x
        << " " << out[i].y << " " << out[i].z << " " << out[i].w << " want " << want.x << " " << want.y << " "
        << want.z << " " << want.w;
  }
}

TEST(ShaderAdaptors, LaneLoopsEqualThePerPixelTwins) {
  std::vector<uint8_t> px(13 * 7 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  wgpu::Resources res;
  const float screen[4] = {300, 200, 0, 0};
  res.groups[0][0].buffer = reinterpret_cast<const std::byte*>(screen);
  res.groups[0][0].buffer_size = sizeof screen;
  res.groups[1][0].texture = {px.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8};
  res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
  Scope m;
  m.screen = {300, 200, 0, 0};
  m.image_tex = &res.groups[1][0].texture;
  m.icon_sampler = res.groups[0][2].sampler;
  constexpr uint32_t n = 37;
  std::array<wgpu::Vec4f, n> out{};
  auto run = [&](std::string_view name, std::array<wgpu::Vec4f, wgpu::kMaxVaryings> base,
                 std::array<wgpu::Vec4f, wgpu::kMaxVaryings> step) {
    out.fill({-1, -1, -1, -1});
    const wgpu::FragmentSpan span{5, 9, n, base.data(), step.data(), &res, out.data()};
    return fragment_loop(name)(span);
  };
  auto interp = [&](const std::array<wgpu::Vec4f, wgpu::kMaxVaryings>& b, const std::array<wgpu::Vec4f, wgpu::kMaxVaryings>& d,
                    uint32_t i) {
    const float fi = static_cast<float>(i);
    return vec2{b[0].x + fi * d[0].x, b[0].y + fi * d[0].y};
  };
  // The blur passes: reads between texels, and (on a 16 x 8 picture) reads exactly at texel centres, as
  // a 1:1 copy makes them, where the loops read one texel instead of four.
  std::vector<uint8_t> px16(16 * 8 * 4);
  for (std::size_t i = 0; i < px16.size(); ++i) px16[i] = static_cast<uint8_t>((i * 40503u) >> 5);
  struct Reads {
    wgpu::TextureData texture;
    wgpu::Vec4f base, step;
  };
  const Reads reads[] = {{{px.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8}, {-0.013f, 0.37f, 0, 0}, {0.0291f, 0.0013f, 0, 0}},
                         {{px16.data(), 16, 8, 16 * 4, wgpu::TexelLayout::Bgra8}, {-0.03125f, 0.3125f, 0, 0}, {0.0625f, 0, 0, 0}}};
  for (const Reads& r : reads) {
    res.groups[1][0].texture = r.texture;
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> base{}, step{};
    base[0] = r.base;
    step[0] = r.step;
    for (const char* name : {"fs_blit", "fs_down", "fs_up"}) {
      run(name, base, step);
      for (uint32_t i = 0; i < n; ++i) {
        const FullOut in{{5.0f + static_cast<float>(i) + 0.5f, 9.5f, 0, 1}, interp(base, step, i)};
        const vec4 want = name[3] == 'b' ? fs_blit(m, in) : name[3] == 'd' ? fs_down(m, in) : fs_up(m, in);
        EXPECT_TRUE(same_bits(out[i], want)) << name << " on " << r.texture.width << " pixel " << i;
      }
    }
  }
  res.groups[1][0].texture = {px.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8};
  // Rounded rectangles with every fill, with and without border and softness.
  for (float code : {0.0f, 1.0f, 2.0f, 3.0f}) {
    for (float border : {0.0f, 2.5f}) {
      for (float soft : {0.0f, 6.0f}) {
        std::array<wgpu::Vec4f, wgpu::kMaxVaryings> rb{}, rs{};
        rb[0] = {3.25f, 11.0f, 0, 0};
        rs[0] = {1.0f, 0.0f, 0, 0};
        rb[1] = {8, 2, 28, 15};                 // rect
        rb[2] = {0.9f, 0.5f, 0.2f, 0.8f};       // fill
        rb[3] = {0.1f, 0.2f, 0.9f, 1.0f};       // border
        rb[4] = {6, border, soft, 0};           // params
        rb[5] = {6.5f, 0, 38.5f, 100};          // bounds: the span starts and ends outside them
        rb[6] = {0.2f, 0.9f, 0.4f, 0.3f};       // fill2
        rb[7] = {code, 0.6f, 0.8f, 0};          // grad
        const wgpu::SpanWritten w = run("fs_rect", rb, rs);
        for (uint32_t i = 0; i < n; ++i) {
          RectOut in{{5.0f + static_cast<float>(i) + 0.5f, 9.5f, 0, 1}, interp(rb, rs, i), {8, 2, 28, 15},
                     {0.9f, 0.5f, 0.2f, 0.8f}, {0.1f, 0.2f, 0.9f, 1.0f}, {6, border, soft, 0}, {6.5f, 0, 38.5f, 100},
                     {0.2f, 0.9f, 0.4f, 0.3f}, {code, 0.6f, 0.8f, 0}};
          const vec4 want = fs_rect(in);
          if (i < w.begin || i >= w.end) {
            EXPECT_EQ(want.w, 0.0f) << "pixel " << i << " skipped but the twin draws it";
          } else if (code < 2.5f) {
            EXPECT_TRUE(same_bits(out[i], want)) << "code " << code << " border " << border << " soft " << soft << " pixel " << i;
          } else {
            // The wave field's sines come from a polynomial of its own in the four-pixel loop.
            EXPECT_NEAR(out[i].x, want.x, 2e-5f) << "wave pixel " << i;
            EXPECT_NEAR(out[i].y, want.y, 2e-5f) << "wave pixel " << i;
            EXPECT_NEAR(out[i].z, want.z, 2e-5f) << "wave pixel " << i;
            EXPECT_EQ(out[i].w, want.w) << "wave pixel " << i;
          }
        }
      }
    }
  }
}

TEST(ShaderAdaptors, LaneBlurWindowEqualsThePerPixelTwin) {
  // The backdrop is read a little beyond the texture on both sides and the window is clipped inside the span.
  std::vector<uint8_t> px(13 * 7 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  wgpu::Resources res;
  const float screen[4] = {30, 14, 0, 0};
  res.groups[0][0].buffer = reinterpret_cast<const std::byte*>(screen);
  res.groups[0][0].buffer_size = sizeof screen;
  res.groups[1][0].texture = {px.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8};
  res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
  Scope m;
  m.screen = {30, 14, 0, 0};
  m.image_tex = &res.groups[1][0].texture;
  m.icon_sampler = res.groups[0][2].sampler;
  constexpr uint32_t n = 37;
  for (const float fill_a : {1.0f, 0.6f}) {
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
    b[0] = {-1.75f, 6.0f, 0, 0};
    d[0] = {0.9f, 0.01f, 0, 0};
    b[1] = {2, 1, 24, 12};
    b[2] = {1, 1, 1, fill_a};
    b[4] = {5, 0, 0, 0};
    b[5] = {1.5f, 0, 31.5f, 100};
    std::array<wgpu::Vec4f, n> out{};
    out.fill({-1, -1, -1, -1});
    const wgpu::FragmentSpan span{-3, 6, n, b.data(), d.data(), &res, out.data()};
    const wgpu::SpanWritten w = fragment_loop("fs_blur")(span);
    for (uint32_t i = w.begin; i < w.end; ++i) {
      const float fi = static_cast<float>(i);
      RectOut in{{-3.0f + fi + 0.5f, 6.5f, 0, 1}, {b[0].x + fi * d[0].x, b[0].y + fi * d[0].y}, {2, 1, 24, 12},
                 {1, 1, 1, fill_a}, {}, {5, 0, 0, 0}, {1.5f, 0, 31.5f, 100}, {}, {}};
      EXPECT_TRUE(same_bits(out[i], fs_blur(m, in))) << "pixel " << i;
    }
    EXPECT_LT(w.begin + 8, w.end);
  }
}

// The blur chain's loops convert the rows their taps read once per run of pixels and load them a lane
// group at a time. Spans as the device makes them at the passes' own scales (2:1 down, 1:2 up, the window
// over a half-size backdrop), longer than a run, touching both edges and the first and last rows, on odd
// widths (where the lanes' columns leave the rows' pattern) and with a step a little off: every output
// must equal the twin's, at every lane width. Rows in one call keep the texel rows converted for the rows
// before them: calls of many rows, where every texel row is read by several and dropped once the rows
// move past it, and a call whose last row reads other columns.
TEST(ShaderAdaptors, BlurChainRowLoopsEqualThePerPixelTwinsAtThePassScales) {
  struct Case {
    const char* entry;
    uint32_t tex_w, tex_h;    // source texture
    uint32_t target_w, target_h;
    wgpu::TexelLayout layout;
    int32_t x;                // span start
    uint32_t count;
    int32_t y;
    float step_scale;         // 1: the target's own pixel step
    uint32_t rows = 1;        // rows in one call, from y
    bool shifted = false;     // the last row starts half a texel further along x
  };
  const Case cases[] = {
      {"fs_down", 180, 12, 90, 6, wgpu::TexelLayout::Rgba8, 0, 90, 0, 1},
      {"fs_down", 180, 12, 90, 6, wgpu::TexelLayout::Bgra8, 0, 90, 5, 1},
      {"fs_down", 180, 12, 90, 6, wgpu::TexelLayout::Rgba8, 37, 45, 3, 1},
      {"fs_down", 181, 13, 90, 6, wgpu::TexelLayout::Rgba8, 0, 90, 2, 1},
      {"fs_down", 180, 12, 90, 6, wgpu::TexelLayout::Rgba8, 0, 90, 2, 1.0003f},
      {"fs_down", 256, 8, 128, 4, wgpu::TexelLayout::Rgba8, 0, 128, 1, 1},
      {"fs_up", 45, 6, 90, 12, wgpu::TexelLayout::Rgba8, 0, 90, 0, 1},
      {"fs_up", 45, 6, 90, 12, wgpu::TexelLayout::Bgra8, 0, 90, 11, 1},
      {"fs_up", 45, 6, 90, 12, wgpu::TexelLayout::Rgba8, 13, 70, 6, 1},
      {"fs_up", 46, 7, 91, 13, wgpu::TexelLayout::Rgba8, 0, 91, 4, 1},
      {"fs_up", 45, 6, 90, 12, wgpu::TexelLayout::Rgba8, 0, 90, 3, 0.9996f},
      {"fs_blur", 45, 6, 90, 12, wgpu::TexelLayout::Rgba8, 0, 90, 0, 1},
      {"fs_blur", 45, 6, 90, 12, wgpu::TexelLayout::Bgra8, 5, 80, 11, 1},
      {"fs_blur", 46, 7, 91, 13, wgpu::TexelLayout::Rgba8, 0, 91, 6, 1.0002f},
      {"fs_blur", 90, 12, 90, 12, wgpu::TexelLayout::Rgba8, 0, 90, 7, 1},
      {"fs_down", 180, 40, 90, 20, wgpu::TexelLayout::Rgba8, 0, 90, 0, 1, 20},
      {"fs_down", 181, 41, 90, 20, wgpu::TexelLayout::Bgra8, 37, 45, 3, 1, 16},
      {"fs_down", 128, 40, 64, 20, wgpu::TexelLayout::Rgba8, 0, 64, 2, 1, 16, true},
      {"fs_up", 45, 20, 90, 40, wgpu::TexelLayout::Rgba8, 0, 90, 0, 1, 40},
      {"fs_up", 46, 21, 91, 42, wgpu::TexelLayout::Bgra8, 13, 64, 5, 0.9996f, 16},
      {"fs_up", 32, 20, 64, 40, wgpu::TexelLayout::Rgba8, 0, 64, 9, 1, 16, true},
      {"fs_blur", 45, 20, 90, 40, wgpu::TexelLayout::Rgba8, 0, 90, 0, 1, 40},
      {"fs_blur", 46, 21, 91, 42, wgpu::TexelLayout::Bgra8, 5, 64, 7, 1, 16},
      {"fs_blur", 32, 20, 64, 40, wgpu::TexelLayout::Rgba8, 0, 64, 21, 1, 19, true},
  };
  // The four-lane loop, and the eight- and sixteen-lane ones where the processor has AVX2 and AVX-512.
  const std::size_t widths = lane_widths();
  auto v4 = [](const wgpu::Vec4f& v) { return vec4{v.x, v.y, v.z, v.w}; };
  for (const Case& c : cases) {
    std::vector<uint8_t> px(c.tex_w * c.tex_h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 23);
    wgpu::Resources res;
    const float screen[4] = {static_cast<float>(c.target_w), static_cast<float>(c.target_h), 0, 0};
    res.groups[0][0].buffer = reinterpret_cast<const std::byte*>(screen);
    res.groups[0][0].buffer_size = sizeof screen;
    res.groups[1][0].texture = {px.data(), c.tex_w, c.tex_h, c.tex_w * 4, c.layout};
    res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
    Scope m;
    m.screen = {screen[0], screen[1], 0, 0};
    m.image_tex = &res.groups[1][0].texture;
    m.icon_sampler = res.groups[0][2].sampler;
    const bool blur = std::string_view(c.entry) == "fs_blur";
    const uint32_t n = blur ? 8 : 1;  // varyings per row
    const float cx = static_cast<float>(c.x) + 0.5f;
    std::vector<wgpu::Vec4f> b(c.rows * n);
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> d{};
    for (uint32_t k = 0; k < c.rows; ++k) {
      wgpu::Vec4f* v = b.data() + std::size_t(k) * n;
      const float cy = static_cast<float>(c.y + static_cast<int32_t>(k)) + 0.5f;
      const float shift = c.shifted && k + 1 == c.rows ? 0.5f * screen[0] / static_cast<float>(c.tex_w) : 0.0f;
      if (blur) {
        v[0] = {cx + shift, cy, 0, 0};  // the fragment's position
        v[1] = {1, 0, screen[0] - 2, screen[1]};  // the window: rounded, inside the target
        v[2] = {1, 1, 1, 0.8f};
        v[4] = {4, 0, 0, 0};
        v[5] = {0, 0, screen[0], screen[1]};
      } else {
        v[0] = {(cx + shift) / screen[0], cy / screen[1], 0, 0};  // uv
      }
    }
    d[0] = blur ? wgpu::Vec4f{c.step_scale, 0, 0, 0} : wgpu::Vec4f{c.step_scale / screen[0], 0, 0, 0};
    for (std::size_t width = 0; width < widths; ++width) {
      std::vector<wgpu::Vec4f> out(c.rows * c.count, {-1, -1, -1, -1});
      std::vector<wgpu::SpanWritten> written(c.rows);
      wgpu::FragmentSpan span{c.x, c.y, c.count, b.data(), d.data(), &res, out.data()};
      span.rows = c.rows, span.row_varyings = n, span.row_stride = c.count, span.written = written.data();
      const wgpu::SpanWritten one = loop_at_width(c.entry, width)(span);
      if (c.rows == 1) written[0] = one;
      for (uint32_t k = 0; k < c.rows; ++k) {
        const wgpu::Vec4f* v = b.data() + std::size_t(k) * n;
        const wgpu::SpanWritten w = written[k];
        const float cy = static_cast<float>(c.y + static_cast<int32_t>(k)) + 0.5f;
        EXPECT_LT(w.begin + 8, w.end);
        int differing = 0;
        for (uint32_t i = w.begin; i < w.end; ++i) {
          const float fi = static_cast<float>(i);
          const vec4 pos{static_cast<float>(c.x) + fi + 0.5f, cy, 0, 1};
          const vec2 at{v[0].x + fi * d[0].x, v[0].y + fi * d[0].y};
          vec4 want;
          if (blur) {
            want = fs_blur(m, RectOut{pos, at, v4(v[1]), v4(v[2]), {}, v4(v[4]), v4(v[5]), {}, {}});
          } else {
            const FullOut in{pos, at};
            want = c.entry[3] == 'd' ? fs_down(m, in) : fs_up(m, in);
          }
          if (!same_bits(out[std::size_t(k) * c.count + i], want) && differing++ < 3)
            ADD_FAILURE() << c.entry << " " << c.tex_w << " x " << c.tex_h << " row " << c.y + static_cast<int32_t>(k)
                          << " of " << c.rows << " from " << c.x << lanes_label(width) << ": pixel " << i;
        }
      }
    }
  }
}

TEST(ShaderAdaptors, LaneGlyphsEqualThePerPixelTwin) {
  // An R8 atlas read across and beyond its edges, with a clip inside the span.
  std::vector<uint8_t> atlas(11 * 5);
  for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  wgpu::Resources res;
  res.groups[1][0].texture = {atlas.data(), 11, 5, 11, wgpu::TexelLayout::R8};
  res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
  Scope m;
  m.image_tex = &res.groups[1][0].texture;
  m.icon_sampler = res.groups[0][2].sampler;
  constexpr uint32_t n = 29;
  std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
  b[0] = {-0.07f, 0.31f, 0, 0};
  d[0] = {0.043f, 0.017f, 0, 0};
  b[1] = {0.9f, 0.6f, 0.3f, 0.7f};
  b[2] = {2.5f, 0, 25.5f, 100};
  std::array<wgpu::Vec4f, n> out{};
  out.fill({-1, -1, -1, -1});
  const wgpu::FragmentSpan span{0, 3, n, b.data(), d.data(), &res, out.data()};
  const wgpu::SpanWritten w = fragment_loop("fs_glyph")(span);
  for (uint32_t i = w.begin; i < w.end; ++i) {
    const float fi = static_cast<float>(i);
    const IconOut in{{fi + 0.5f, 3.5f, 0, 1}, {b[0].x + fi * d[0].x, b[0].y + fi * d[0].y}, {0.9f, 0.6f, 0.3f, 0.7f},
                     {2.5f, 0, 25.5f, 100}};
    EXPECT_TRUE(same_bits(out[i], fs_glyph(m, in))) << "pixel " << i;
  }
  EXPECT_LT(w.begin + 8, w.end);
}

// Glyphs drawn at their atlas size or larger read runs of atlas bytes instead of one texel per lane, and
// leave out the texels whose weight is zero, where the fraction along x (for every lane) or along y is 0.
// Spans at texel centres, on them along one axis only, and between them, magnified, a little off the
// atlas scale, along a sloped row, at the atlas's right edge and its last row, with a clip inside the
// span: every output must equal the twin's, at every lane width.
TEST(ShaderAdaptors, GlyphLoopsEqualThePerPixelTwinAtAndAboveTheAtlasScale) {
  constexpr uint32_t aw = 64, ah = 16;
  std::vector<uint8_t> atlas(aw * ah);
  for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  wgpu::Resources res;
  res.groups[1][0].texture = {atlas.data(), aw, ah, aw, wgpu::TexelLayout::R8};
  res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
  Scope m;
  m.image_tex = &res.groups[1][0].texture;
  m.icon_sampler = res.groups[0][2].sampler;
  struct Case {
    float u0, v0;      // atlas texel coordinates at the span's first pixel centre
    float du, dv;      // texels per pixel
    uint32_t count;
  };
  const Case cases[] = {
      {3.5f, 4.5f, 1, 0, 23},        // texel centres
      {7.3f, 3.5f, 1, 0, 30},        // texel centres along y only
      {10.0f, 6.5f, 1.25f, 0, 40},   // and there only the first lane of a group on a centre along x
      {6.5f, 2.3f, 1, 0, 30},        // texel centres along x only
      {10.0f, 7.25f, 1, 0, 30},      // between texels
      {5.25f, 2.75f, 0.5f, 0, 40},   // magnified twice
      {1.0f, 9.5f, 0.37f, 0, 50},    // magnified further
      {2.0f, 3.3f, 1.07f, 0, 40},    // a little smaller than the atlas scale
      {4.0f, 6.0f, 1, 0.01f, 30},    // a sloped row
      {40.5f, 5.5f, 1, 0, 30},       // into the right edge
      {20.0f, 15.6f, 0.5f, 0, 30},   // the last row
  };
  const std::size_t widths = lane_widths();
  for (const Case& c : cases) {
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
    b[0] = {c.u0 / aw, c.v0 / ah, 0, 0};
    d[0] = {c.du / aw, c.dv / ah, 0, 0};
    b[1] = {0.9f, 0.6f, 0.3f, 0.7f};
    b[2] = {2.5f, 0, 27.5f, 100};
    for (std::size_t width = 0; width < widths; ++width) {
      const wgpu::FragmentFn loop = loop_at_width("fs_glyph", width);
      std::vector<wgpu::Vec4f> out(c.count, {-1, -1, -1, -1});
      const wgpu::FragmentSpan span{0, 3, c.count, b.data(), d.data(), &res, out.data()};
      const wgpu::SpanWritten w = loop(span);
      EXPECT_LT(w.begin + 8, w.end);
      for (uint32_t i = w.begin; i < w.end; ++i) {
        const float fi = static_cast<float>(i);
        const IconOut in{{fi + 0.5f, 3.5f, 0, 1}, {b[0].x + fi * d[0].x, b[0].y + fi * d[0].y}, {0.9f, 0.6f, 0.3f, 0.7f},
                         {2.5f, 0, 27.5f, 100}};
        EXPECT_TRUE(same_bits(out[i], fs_glyph(m, in)))
            << "from " << c.u0 << ", " << c.v0 << " step " << c.du << lanes_label(width) << ": pixel " << i;
      }
    }
  }
}

// The loops' range along x is a superset of the pixels inside the clip: with edges between pixel centres
// its first and last pixels lie outside, their clip factor 0, while the rest of their lane groups lie
// inside. The loops leave the factor out only where every lane's is 1; those two pixels' coverage must be
// the twin's 0 and every other pixel the twin's too, for glyphs and icons at every lane width.
TEST(ShaderAdaptors, MaskLoopsClipTheEndsOfTheirRangeAlongX) {
  std::vector<uint8_t> glyphs(64 * 16), icons(13 * 7 * 4);
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>((i * 2654435761u) >> 24) | 1;
  for (std::size_t i = 0; i < icons.size(); ++i) icons[i] = static_cast<uint8_t>((i * 2654435761u) >> 24) | 1;
  wgpu::Resources res;
  res.groups[1][0].texture = {glyphs.data(), 64, 16, 64, wgpu::TexelLayout::R8};
  res.groups[0][1].texture = {icons.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8};
  res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
  Scope m;
  m.image_tex = &res.groups[1][0].texture;
  m.icon_tex = &res.groups[0][1].texture;
  m.icon_sampler = res.groups[0][2].sampler;
  struct Case {
    const char* entry;
    vec2 uv0, duv;  // the atlas coordinates at the span's first pixel centre, and per pixel
  };
  const Case cases[] = {
      {"fs_glyph", {3.5f / 64, 4.5f / 16}, {1.0f / 64, 0}},  // runs of atlas bytes already in their lanes
      {"fs_glyph", {3.3f / 64, 4.5f / 16}, {0.5f / 64, 0}},  // magnified: runs moved to the lanes
      {"fs_icon", {0.5f / 13, 3.25f / 7}, {0.25f / 13, 0}},
  };
  constexpr uint32_t n = 40;
  const vec4 tint{0.9f, 0.6f, 0.3f, 0.7f}, bounds{2.7f, 0, 27.3f, 100};
  const std::size_t widths = lane_widths();
  for (const Case& c : cases) {
    const bool glyph = c.entry[3] == 'g';
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
    b[0] = {c.uv0.x, c.uv0.y, 0, 0}, d[0] = {c.duv.x, c.duv.y, 0, 0};
    b[1] = {tint.x, tint.y, tint.z, tint.w}, b[2] = {bounds.x, bounds.y, bounds.z, bounds.w};
    for (std::size_t width = 0; width < widths; ++width) {
      std::vector<wgpu::Vec4f> out(n, {-1, -1, -1, -1});
      const wgpu::FragmentSpan span{0, 3, n, b.data(), d.data(), &res, out.data()};
      const wgpu::SpanWritten w = loop_at_width(c.entry, width)(span);
      ASSERT_EQ(w.begin, 2u) << c.entry << lanes_label(width);
      ASSERT_EQ(w.end, 28u) << c.entry << lanes_label(width);
      for (uint32_t i = w.begin; i < w.end; ++i) {
        const float fi = static_cast<float>(i);
        const IconOut in{{fi + 0.5f, 3.5f, 0, 1}, {c.uv0.x + fi * c.duv.x, c.uv0.y + fi * c.duv.y}, tint, bounds};
        const vec4 want = glyph ? fs_glyph(m, in) : fs_icon(m, in);
        if (i == w.begin || i + 1 == w.end) EXPECT_EQ(want.w, 0.0f) << "the fixture's pixel " << i << " is inside the clip";
        else EXPECT_GT(want.w, 0.0f) << c.entry << " pixel " << i;
        EXPECT_TRUE(same_bits(out[i], want)) << c.entry << lanes_label(width) << ": pixel " << i;
      }
    }
  }
}

// Strokes: segments (one of zero length) and arcs of every kind (partial both ways, a full ring, a sweep
// of zero, a start many turns round), on rows through the ring, the caps and the centre, with a clip
// inside the span. The arc loop takes the angle only where the ring and the caps differ; every output
// must equal the twin's, at every lane width.
TEST(ShaderAdaptors, PathLoopsEqualThePerPixelTwin) {
  struct Case {
    vec4 a, b;  // the instance's a (segment ends, or centre and radius) and b (width, kind, start, sweep)
  };
  const Case cases[] = {
      {{3, 2, 40, 9}, {3, 0, 0, 0}},
      {{20, 5, 20, 5}, {4, 0, 0, 0}},
      {{30, 6, 12, 0}, {3, 1, -1.57f, 4.0f}},
      {{30, 6, 12, 0}, {2.5f, 1, 0.5f, -2.2f}},
      {{30, 6, 9, 0}, {2, 1, 0, TAU}},
      {{30, 6, 9, 0}, {2, 1, 1.0f, 0.0f}},
      {{30, 6, 12, 0}, {3, 1, 40.0f, 3.0f}},
  };
  const std::size_t widths = lane_widths();
  const vec4 color{0.4f, 0.8f, 1.0f, 0.9f}, bounds{4.5f, -100, 51.5f, 100};
  constexpr uint32_t n = 60;
  for (const Case& c : cases) {
    for (const int32_t y : {-7, -4, 0, 2, 6, 11, 17, 18}) {
      std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
      b[0] = {0.5f, static_cast<float>(y) + 0.5f, 0, 0};
      d[0] = {1, 0, 0, 0};
      b[1] = {c.a.x, c.a.y, c.a.z, c.a.w};
      b[2] = {c.b.x, c.b.y, c.b.z, c.b.w};
      b[3] = {color.x, color.y, color.z, color.w};
      b[4] = {bounds.x, bounds.y, bounds.z, bounds.w};
      for (std::size_t width = 0; width < widths; ++width) {
        const wgpu::FragmentFn loop = loop_at_width("fs_path", width);
        std::vector<wgpu::Vec4f> out(n, {-1, -1, -1, -1});
        const wgpu::FragmentSpan span{0, y, n, b.data(), d.data(), nullptr, out.data()};
        const wgpu::SpanWritten w = loop(span);
        for (uint32_t i = w.begin; i < w.end; ++i) {
          const float fi = static_cast<float>(i);
          const PathOut in{{fi + 0.5f, static_cast<float>(y) + 0.5f, 0, 1}, {fi + 0.5f, static_cast<float>(y) + 0.5f},
                           c.a, c.b, color, bounds};
          EXPECT_TRUE(same_bits(out[i], fs_path(in)))
              << "kind " << c.b.y << " start " << c.b.z << " sweep " << c.b.w << " row " << y
              << lanes_label(width) << ": pixel " << i;
        }
      }
    }
  }
}

// Shadows (soft, flat, no border), drawn on a quad padded by their softness, where most pixels have a
// coverage of exactly zero. Rows above, through the corners and through the middle of the shadow, spans
// starting inside it, a fractional step, a clip inside the span and fills with negative channels (whose
// zeros keep their signs) must all give the twin's bits at every width, and each row of one call what it
// gives on its own, with a negative radius too (the distance beside the straight part then grows with |q.y|).
TEST(ShaderAdaptors, ShadowRowsEqualThePerPixelTwin) {
  struct Case {
    vec4 rect, fill;   // the instance's rectangle and fill
    float radius, soft;
    float x0, step;    // the interpolated x of pixel 0 and its step per pixel
    vec4 bounds;
  };
  const vec4 wide{-100, -100, 100, 100};
  const Case cases[] = {
      {{10, 4, 30, 12}, {0.1f, 0.2f, 0.3f, 0.5f}, 0, 6, 0.5f, 1, wide},
      {{10, 4, 30, 12}, {0.1f, 0.2f, 0.3f, 0.5f}, 5, 12, 0.5f, 1, wide},
      {{10, 4, 30, 12}, {-0.5f, 0.3f, -0.4f, 0.8f}, 4, 6, 25.5f, 1, wide},
      {{10, 4, 30, 12}, {0.5f, -0.3f, 0.2f, -0.7f}, 4, 9, -3.3f, 0.75f, wide},
      {{10, 4, 30, 12}, {0.1f, 0.2f, 0.3f, 0.5f}, 3, 8, 0.5f, 1, {14.5f, -100, 40.5f, 100}},
      {{-5, 4, 80, 12}, {0.1f, 0.2f, 0.3f, 0.5f}, 3, 8, 0.5f, 1, wide},  // wider than the span
      {{34, 4, 10, 12}, {0.1f, 0.2f, 0.3f, 0.5f}, 2, 6, 0.5f, 1, wide},  // the run before it is most of the span
      {{10, 4, 30, 12}, {0.1f, 0.2f, 0.3f, 0.5f}, -6, 6, 0.5f, 1, wide},  // a negative radius
  };
  const auto entry = std::find_if(native_module().fragment.begin(), native_module().fragment.end(),
                                  [](const auto& f) { return f.name == "fs_rect"; });
  ASSERT_TRUE(entry != native_module().fragment.end() && entry->prepare && entry->shades_rows);
  const std::size_t widths = lane_widths();
  constexpr uint32_t n = 61;
  constexpr int32_t y0 = -12, rows = 43;
  for (const Case& c : cases) {
    const vec4 params{c.radius, 0, c.soft, 0}, grad{0, 0, 0, 0}, none{0, 0, 0, 0};
    std::vector<wgpu::Vec4f> row_varyings(rows * wgpu::kMaxVaryings);
    std::vector<wgpu::SpanWritten> alone(rows * widths);
    for (int32_t y = y0; y < y0 + rows; ++y) {
      const float py = static_cast<float>(y) + 0.5f;
      std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
      b[0] = {c.x0, py, 0, 0};
      d[0] = {c.step, 0, 0, 0};
      b[1] = {c.rect.x, c.rect.y, c.rect.z, c.rect.w};
      b[2] = {c.fill.x, c.fill.y, c.fill.z, c.fill.w};
      b[4] = {params.x, params.y, params.z, params.w};
      b[5] = {c.bounds.x, c.bounds.y, c.bounds.z, c.bounds.w};
      std::copy(b.begin(), b.end(), row_varyings.begin() + std::size_t(y - y0) * wgpu::kMaxVaryings);
      for (std::size_t width = 0; width < widths; ++width) {
        const wgpu::FragmentFn loop = loop_at_width("fs_rect", width);
        std::vector<wgpu::Vec4f> out(n, {-1, -1, -1, -1});
        const wgpu::FragmentSpan span{0, y, n, b.data(), d.data(), nullptr, out.data()};
        const wgpu::SpanWritten w = loop(span);
        alone[std::size_t(y - y0) * widths + width] = w;
        std::ostringstream label;
        label << "soft " << c.soft << " radius " << c.radius << " x0 " << c.x0 << " row " << y << lanes_label(width);
        expect_rect_row_is_twins(out, w, c.x0, c.step, py, {{}, {}, c.rect, c.fill, none, params, c.bounds, none, grad},
                                 label.str());
      }
    }
    // All the rows in one call with the setup, as the device hands a band of them.
    const std::array<wgpu::Vec4f, wgpu::kMaxVaryings> d{wgpu::Vec4f{c.step, 0, 0, 0}};
    for (std::size_t width = 0; width < widths; ++width) {
      std::vector<wgpu::Vec4f> out(rows * n, {-1, -1, -1, -1});
      std::vector<wgpu::SpanWritten> written(rows);
      wgpu::FragmentSpan span{0, y0, n, row_varyings.data(), d.data(), nullptr, out.data()};
      wgpu::SpanSetup setup;
      ASSERT_TRUE(entry->prepare(span, setup));
      span.setup = &setup;
      span.rows = rows, span.row_varyings = wgpu::kMaxVaryings, span.row_stride = n, span.written = written.data();
      loop_at_width("fs_rect", width)(span);
      for (int32_t k = 0; k < rows; ++k) {
        const wgpu::SpanWritten a = alone[std::size_t(k) * widths + width], w = written[k];
        std::ostringstream label;
        label << "soft " << c.soft << " radius " << c.radius << " x0 " << c.x0 << " row " << y0 + k << " of one call"
              << lanes_label(width);
        EXPECT_TRUE(a.begin == w.begin && a.end == w.end && a.same_begin == w.same_begin && a.same_end == w.same_end)
            << label.str() << ": same " << w.same_begin << ".." << w.same_end << ", alone " << a.same_begin << ".."
            << a.same_end;
        expect_rect_row_is_twins(std::vector<wgpu::Vec4f>(out.begin() + k * n, out.begin() + (k + 1) * n), w, c.x0,
                                 c.step, static_cast<float>(y0 + k) + 0.5f,
                                 {{}, {}, c.rect, c.fill, none, params, c.bounds, none, grad}, label.str());
      }
    }
  }
}

// Flat rectangles with borders and softness, around where their coverage, the border's mix and the clip
// reach exactly 1: radii at and just above the border's or softness's reach, fractional edges and steps, a
// clip inside the span and rows through the corners must give the twin's bits at every width, with the
// setup and without.
TEST(ShaderAdaptors, FlatRectanglesEqualThePerPixelTwin) {
  struct Case {
    vec4 rect;
    float radius, border, soft;
    float x0, step;  // the interpolated x of pixel 0 and its step per pixel
    vec4 bounds;
  };
  const vec4 wide{-100, -100, 100, 100};
  const Case cases[] = {
      {{10.3f, 3.7f, 40, 20}, 6, 0, 0, 0.5f, 1, wide},
      {{10.3f, 3.7f, 40, 20}, 6, 1.5f, 0, 0.5f, 1, wide},
      {{10.3f, 3.7f, 40, 20}, 2, 1.5f, 0, 0.5f, 1, wide},      // the radius at the border's reach
      {{10.3f, 3.7f, 40, 20}, 2.02f, 1.5f, 0, 0.5f, 1, wide},  // and just beyond it
      {{10.37f, 3.55f, 40, 20}, 2.5f, 1.5f, 0, 0.5f, 1, wide},  // half a pixel beyond, at a few offsets
      {{10.62f, 3.81f, 40, 20}, 2.5f, 1.5f, 0, 0.5f, 1, wide},
      {{10.55f, 3.75f, 40, 20}, 2.5f, 1.5f, 0, 0.5f, 1, wide},  // a centre with both q near 0.5 but the root above
      {{10.3f, 3.7f, 40, 20}, 3, 0, 4, 0.5f, 1, wide},
      {{10.3f, 3.7f, 40, 20}, 8, 0, 6, 0.5f, 1, wide},
      {{10.3f, 3.7f, 40, 20}, 3.01f, 0, 6, 0.5f, 1, wide},  // just beyond the softness's reach
      {{10, 4, 30, 12}, 0.5f, 0, 0, 0.5f, 1, wide},
      {{2, 1, 26, 14}, 7, 0, 0, 0.5f, 1, wide},  // a radius of half the height: no straight side along x
      {{2.5f, 1, 26, 14}, 7, 1, 0, 0.5f, 1, wide},
      {{-5.2f, 2, 80, 14}, 7, 1, 0, -3.3f, 0.75f, wide},  // wider than the span, a fractional step
      {{10.3f, 3.7f, 40, 20}, 6, 1, 0, 0.5f, 1.25f, {14.5f, -100, 40.5f, 100}},
      // Every x term smaller than the lower rows' y, whose margin then grows with y row by row.
      {{-12.3f, 3.7f, 24, 20}, 5, 1, 0, -15.2f, 0.5f, wide},
      {{-12.3f, 3.7f, 24, 20}, 4, 0, 3, -15.2f, 0.5f, wide},
  };
  const std::size_t widths = lane_widths();
  constexpr uint32_t n = 61;
  const auto entry = std::find_if(native_module().fragment.begin(), native_module().fragment.end(),
                                  [](const auto& f) { return f.name == "fs_rect"; });
  ASSERT_TRUE(entry != native_module().fragment.end() && entry->prepare);
  // Each case also at a few sub-pixel shifts, which move the centres across the edges of the inside.
  for (const Case& c : cases) {
    for (int shift = 0; shift < 8; ++shift) {
      const vec4 rect{c.rect.x + static_cast<float>(shift) * 0.0625f, c.rect.y + static_cast<float>(shift) * 0.1093f,
                      c.rect.z, c.rect.w};
      for (float alpha : {1.0f, 0.7f}) {
        const vec4 fill{0.3f, -0.0f, -0.8f, alpha}, border{0.9f, 0.6f, 0.1f, 0.5f}, none{0, 0, 0, 0};
        const vec4 params{c.radius, c.border, c.soft, 0};
        for (int32_t y = -2; y <= 26; ++y) {
          const float py = static_cast<float>(y) + 0.5f;
          std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
          b[0] = {c.x0, py, 0, 0};
          d[0] = {c.step, 0, 0, 0};
          b[1] = {rect.x, rect.y, rect.z, rect.w};
          b[2] = {fill.x, fill.y, fill.z, fill.w};
          b[3] = {border.x, border.y, border.z, border.w};
          b[4] = {params.x, params.y, params.z, params.w};
          b[5] = {c.bounds.x, c.bounds.y, c.bounds.z, c.bounds.w};
          for (std::size_t width = 0; width < widths; ++width) {
            const wgpu::FragmentFn loop = loop_at_width("fs_rect", width);
            for (bool prepared : {false, true}) {
              std::vector<wgpu::Vec4f> out(n, {-1, -1, -1, -1});
              wgpu::FragmentSpan span{0, y, n, b.data(), d.data(), nullptr, out.data()};
              wgpu::SpanSetup setup;
              if (prepared && entry->prepare(span, setup)) span.setup = &setup;
              const wgpu::SpanWritten w = loop(span);
              std::ostringstream label;
              label << "rect " << rect.x << " " << rect.y << " radius " << c.radius << " border " << c.border
                    << " soft " << c.soft << " alpha " << alpha << " row " << y << lanes_label(width)
                    << (prepared ? " with the setup" : "");
              expect_rect_row_is_twins(out, w, c.x0, c.step, py,
                                       {{}, {}, rect, fill, border, params, c.bounds, none, none}, label.str());
            }
          }
        }
      }
    }
  }
}

// Inside a flat rectangle the coverage and the border mix are 1: the loop must still take its products by
// them, as the twin takes them, so a signalling NaN comes out quiet there as on the edges. Fills whose
// channels are such NaNs, with and without a border.
TEST(ShaderAdaptors, AFlatFillQuietsASignallingNaNAsTheTwinDoes) {
  const float snan = std::numeric_limits<float>::signaling_NaN();
  const vec4 fills[] = {{0.3f, 0.2f, 0.1f, snan}, {snan, -0.0f, 0.5f, 1.0f}, {0.3f, snan, 0.5f, 0.6f}};
  const vec4 rect{2.3f, 1.5f, 50, 20}, border{0.9f, 0.6f, 0.1f, 0.5f}, bounds{-100, -100, 100, 100}, none{0, 0, 0, 0};
  constexpr uint32_t n = 60;
  const auto entry = std::find_if(native_module().fragment.begin(), native_module().fragment.end(),
                                  [](const auto& f) { return f.name == "fs_rect"; });
  ASSERT_TRUE(entry != native_module().fragment.end() && entry->prepare);
  for (const vec4& fill : fills) {
    for (float bw : {0.0f, 1.0f}) {
      const vec4 params{4, bw, 0, 0};
      const int32_t y = 11;
      const float py = static_cast<float>(y) + 0.5f;
      std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
      b[0] = {0.5f, py, 0, 0};
      d[0] = {1, 0, 0, 0};
      b[1] = {rect.x, rect.y, rect.z, rect.w};
      b[2] = {fill.x, fill.y, fill.z, fill.w};
      b[3] = {border.x, border.y, border.z, border.w};
      b[4] = {params.x, params.y, params.z, params.w};
      b[5] = {bounds.x, bounds.y, bounds.z, bounds.w};
      for (std::size_t width = 0; width < lane_widths(); ++width) {
        for (bool prepared : {false, true}) {
          std::vector<wgpu::Vec4f> out(n, {-1, -1, -1, -1});
          wgpu::FragmentSpan span{0, y, n, b.data(), d.data(), nullptr, out.data()};
          wgpu::SpanSetup setup;
          if (prepared && entry->prepare(span, setup)) span.setup = &setup;
          const wgpu::SpanWritten w = loop_at_width("fs_rect", width)(span);
          for (uint32_t i = w.begin; i < w.end; ++i) {
            const float fi = static_cast<float>(i);
            const RectOut in{{fi + 0.5f, py, 0, 1}, {0.5f + fi, py}, rect, fill, border, params, bounds, none, none};
            EXPECT_TRUE(same_bits(out[i], fs_rect(in)))
                << "border " << bw << lanes_label(width) << (prepared ? " with the setup" : "") << ": pixel " << i
;
          }
        }
      }
    }
  }
}

// A rectangle's rows share the set-up the entry's prepare makes from the first of them (its bounds along
// x, fs_rect's flat inputs and gradient direction); with it, every output and every reported
// range must be those of the span shading on its own. Random rectangles of every entry that prepares,
// rows above, inside and below the bounds and the shape, rows far below the shape (where fs_rect's margin
// grows with y), windows cutting the span, at every lane width; and the rows in one call for the loops that
// take several.
TEST(ShaderAdaptors, RowsSharingTheSetupShadeAsOnTheirOwn) {
  std::vector<uint8_t> rgba(13 * 7 * 4), red(13 * 7);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  for (std::size_t i = 0; i < red.size(); ++i) red[i] = static_cast<uint8_t>((i * 40503u) >> 3);
  const float screen[4] = {300, 200, 0, 0};
  wgpu::Resources res;
  res.groups[0][0].buffer = reinterpret_cast<const std::byte*>(screen);
  res.groups[0][0].buffer_size = sizeof screen;
  res.groups[0][1].texture = {rgba.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8};
  res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto pick = [&](std::initializer_list<float> v) { return v.begin()[below(static_cast<uint32_t>(v.size()))]; };
  auto vec = [&](float lo, float hi) {
    return wgpu::Vec4f{uniform(lo, hi), uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)};
  };
  const std::size_t widths = lane_widths();
  constexpr uint32_t kMaxCount = 90;
  std::array<wgpu::Vec4f, kMaxCount> alone{}, shared{};
  // Every row on its own with the whole window, and all of them in one call.
  constexpr int32_t kRows = 12;
  std::array<wgpu::Vec4f, kRows * wgpu::kMaxVaryings> row_varyings{};
  std::vector<wgpu::Vec4f> row_alone(kRows * kMaxCount), row_shared(kRows * kMaxCount);
  std::array<wgpu::SpanWritten, kRows> row_alone_written{}, row_written{};
  uint32_t prepared = 0, empty = 0, in_one_call = 0;
  for (const auto& f : native_module().fragment) {
    if (!f.prepare) continue;
    const std::string_view name = f.name;
    const bool rect = name == "fs_rect" || name == "fs_blur", mask = name == "fs_icon" || name == "fs_glyph";
    res.groups[1][0].texture = name == "fs_glyph"
                                   ? wgpu::TextureData{red.data(), 13, 7, 13, wgpu::TexelLayout::R8}
                                   : wgpu::TextureData{rgba.data(), 13, 7, 13 * 4, wgpu::TexelLayout::Rgba8};
    for (int prim = 0; prim < 150; ++prim) {
      const int32_t x = static_cast<int32_t>(uniform(-20, 40));
      int32_t y0 = static_cast<int32_t>(pick({-10, 0, 20, 300}));
      const uint32_t count = 1 + below(kMaxCount - 1);
      // Slot 0 at the row's first pixel: x is the same on every row, y runs with the row.
      std::array<wgpu::Vec4f, wgpu::kMaxVaryings> base{}, step{};
      const float sx = mask ? pick({1.0f / 13, 0.031f}) : pick({1.0f, 0.75f, 1.25f});
      const float vx = mask ? uniform(-0.2f, 0.5f) : static_cast<float>(x) + pick({0.5f, 0.5f, 0.3f});
      float vy0 = mask ? uniform(-0.2f, 0.5f) : static_cast<float>(y0) + 0.5f;
      const float sy = mask ? 1.0f / 7 : 1.0f;
      const float uv_y0 = uniform(-0.2f, 0.5f);
      step[0] = {sx, 0, 0, 0};
      for (uint32_t k = 1; k < f.varying_count; ++k) base[k] = vec(-30, 90);
      const auto bounds = [&]() -> wgpu::Vec4f {
        // Some on pixel centres, where the test of a centre against them is an equality.
        const bool centres = below(2) == 0;
        const auto at = [&](float v) { return centres ? std::floor(v) + 0.5f : v; };
        const float bx = at(static_cast<float>(x) + uniform(-10, 40)),
                    by = at(static_cast<float>(y0) + uniform(-4, 10));
        return pick({0, 1, 1}) ? wgpu::Vec4f{bx, by, at(bx + uniform(-5, 60)), at(by + uniform(0, 16))}
                               : wgpu::Vec4f{-1e4f, -1e4f, 1e4f, 1e4f};
      };
      // A tall rectangle near x = 0 whose lower rows' |py| exceeds every other term of fs_rect's
      // distance, with its left edge just short of a pixel boundary.
      const bool tall = name == "fs_rect" && below(4) == 0;
      if (tall) {
        y0 = static_cast<int32_t>(pick({140, 170, 186}));
        vy0 = static_cast<float>(y0) + 0.5f;
        base[1] = {static_cast<float>(x + 5) + 0.9885f, 0, uniform(20, 40), 200};
        base[2] = {0.2f, 0.4f, 0.6f, 1}, base[4] = {0, 0, 0, 0}, base[5] = {-1e4f, -1e4f, 1e4f, 1e4f};
        base[7] = {0, 0, 0, 0};
      } else if (rect) {
        // Edges a little short of a pixel boundary, where rounding decides the pixels inside.
        const float rx = static_cast<float>(x + static_cast<int32_t>(uniform(-20, 40))) + pick({0.988f, 0.5f, 0.0f}),
                    ry = static_cast<float>(y0) + uniform(-8, 8);
        base[1] = {rx, ry, uniform(0, 80), uniform(0, 20)};
        base[2] = {uniform(-0.3f, 1), pick({-0.0f, 0.4f}), uniform(0, 1), pick({1.0f, 0.7f})};
        base[3] = vec(0, 1);
        base[4] = {pick({0.0f, 3.0f, 40.0f}), pick({0.0f, 0.0f, 2.5f}), pick({0.0f, 0.0f, 6.0f}), 0};
        base[5] = bounds();
        base[6] = vec(0, 1);
        base[7] = {pick({0, 0, 0, 1, 2, 3, std::numeric_limits<float>::quiet_NaN()}), uniform(-4, 4), uniform(0, 1), 0};
      } else if (mask) {
        base[1] = vec(0, 1), base[2] = bounds();
      } else if (name == "fs_image") {
        base[1] = {uniform(-0.2f, 0.5f), uv_y0, 0, 0}, step[1] = {1.0f / 13, 0.01f, 0, 0};
        base[2] = {static_cast<float>(x) + uniform(-10, 20), static_cast<float>(y0) + uniform(-4, 4), uniform(0, 60),
                   20};
        base[4] = {pick({0.0f, 6.0f}), 0, 0, 0}, base[5] = bounds();
      } else {
        base[4] = bounds();
      }
      for (std::size_t width = 0; width < widths; ++width) {
        const wgpu::FragmentFn loop = loop_at_width(name, width);
        wgpu::SpanSetup setup;
        bool have_setup = false;
        int32_t rows = 0;
        for (int32_t y = y0; y < y0 + kRows; ++y) {
          base[0] = {vx, vy0 + static_cast<float>(y - y0) * sy, 0, 0};
          if (name == "fs_image") base[1].y = uv_y0 + static_cast<float>(y - y0) * 0.02f;  // not in the setup
          std::copy_n(base.begin(), f.varying_count, row_varyings.begin() + std::size_t(y - y0) * f.varying_count);
          wgpu::FragmentSpan span{x, y, count, base.data(), step.data(), &res, nullptr};
          if (y == y0) have_setup = f.prepare(span, setup);
          if (!have_setup) break;
          const uint32_t cut = below(count);
          const std::pair<uint32_t, uint32_t> windows[] = {{0, UINT32_MAX}, {cut, count}, {0, cut}, {cut / 2, cut}};
          for (const auto& [from, to] : windows) {
            span.from = from, span.to = to;
            alone.fill({-1, -1, -1, -1}), shared.fill({-1, -1, -1, -1});
            span.out = alone.data(), span.setup = nullptr;
            const wgpu::SpanWritten a = loop(span);
            span.out = shared.data(), span.setup = &setup;
            const wgpu::SpanWritten b = loop(span);
            ++prepared;
            empty += b.begin == b.end;
            const auto where = [&] {
              return std::string(name) + " prim " + std::to_string(prim) + " row " + std::to_string(y) + " window " +
                     std::to_string(from) + ".." + std::to_string(to) + (width ? " (8 lanes)" : " (4 lanes)");
            };
            ASSERT_TRUE(a.begin == b.begin && a.end == b.end && a.same_begin == b.same_begin &&
                        a.same_end == b.same_end)
                << where() << ": alone " << a.begin << ".." << a.end << " same " << a.same_begin << ".." << a.same_end
                << ", shared " << b.begin << ".." << b.end << " same " << b.same_begin << ".." << b.same_end;
            ASSERT_EQ(std::memcmp(alone.data(), shared.data(), sizeof(wgpu::Vec4f) * count), 0) << where();
            if (from == 0 && to == UINT32_MAX) {
              std::copy_n(alone.begin(), count, row_alone.begin() + std::size_t(y - y0) * count);
              row_alone_written[y - y0] = a;
            }
          }
          ++rows;
        }
        // The same rows in one call, as a device hands them to a loop that takes several, with the setup
        // and without.
        if (!f.shades_rows || rows < 2) continue;
        const wgpu::SpanSetup* const setups[] = {&setup, nullptr};
        for (const wgpu::SpanSetup* with : setups) {
          wgpu::FragmentSpan span{x, y0, count, row_varyings.data(), step.data(), &res, row_shared.data()};
          span.setup = with;
          span.rows = static_cast<uint32_t>(rows);
          span.row_varyings = f.varying_count;
          span.row_stride = count;
          span.written = row_written.data();
          std::fill(row_shared.begin(), row_shared.end(), wgpu::Vec4f{-1, -1, -1, -1});
          loop(span);
          ++in_one_call;
          const auto where = [&](int32_t k) {
            return std::string(name) + " prim " + std::to_string(prim) + " row " + std::to_string(k) + " of one call" +
                   (with ? "" : " without the setup");
          };
          for (int32_t k = 0; k < rows; ++k) {
            const wgpu::SpanWritten a = row_alone_written[k], b = row_written[k];
            ASSERT_TRUE(a.begin == b.begin && a.end == b.end && a.same_begin == b.same_begin &&
                        a.same_end == b.same_end)
                << where(k);
            ASSERT_EQ(std::memcmp(row_alone.data() + std::size_t(k) * count,
                                  row_shared.data() + std::size_t(k) * count, sizeof(wgpu::Vec4f) * count),
                      0)
                << where(k);
          }
        }
      }
    }
  }
  EXPECT_GT(in_one_call, 500u);
  // The cases reach the setup's interesting parts: spans outside the bounds among them.
  EXPECT_GT(prepared, 1000u);
  EXPECT_GT(empty, 100u);
}

// Pictures, glyphs and icons take the rows of a rectangle in one call and work out what the rows share
// along x once; a glyph's rows are read along y several at a time and a glyph row's last few pixels are
// shaded down the rows, a column at a time. Rows through the picture's rounded corners and between them,
// above the clip bounds (left out) and inside, at texel centres and between them, magnified and minified,
// a span too wide to share its columns, a sloped row, a row whose texel x or tint is not the first row's
// and a row whose texel y leaves the fast reads' range (shaded by the twin among rows that are not): every
// row's outputs must equal the twin's, at every lane width.
TEST(ShaderAdaptors, RowsInOneCallEqualThePerPixelTwin) {
  constexpr uint32_t tw = 29, th = 17;
  std::vector<uint8_t> rgba(tw * th * 4), red(tw * th);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  for (std::size_t i = 0; i < red.size(); ++i) red[i] = static_cast<uint8_t>((i * 40503u) >> 3);
  struct Case {
    const char* entry;
    float u0, v0;    // texel coordinates read at the first row's first pixel centre
    float du, dv;    // texels per pixel along x and per row
    uint32_t count;  // pixels per row
    float slope;     // texels along y per pixel along x
    bool shifted;    // the last row reads from another texel x
    int32_t far_row = -1;  // a row whose texel y is far outside the texture
    bool retinted = false;  // the last row has another tint
  };
  const Case cases[] = {
      {"fs_image", 0.5f, 0.5f, 1, 1, 37, 0, false},        // texel centres
      {"fs_image", 3.3f, 0.8f, 0.6f, 0.7f, 37, 0, false},  // magnified, between texels
      {"fs_image", 0.2f, 0.1f, 0.7f, 1.2f, 50, 0, false},  // minified along y
      {"fs_image", 1.0f, 1.0f, 0.3f, 1, 70, 0, false},     // too wide to share the columns
      {"fs_image", 2.0f, 1.0f, 0.7f, 1, 37, 0.02f, false}, // sloped
      {"fs_image", 2.0f, 1.0f, 0.7f, 1, 37, 0, true},      // another x on the last row
      {"fs_image", 2.0f, 1.0f, 0.7f, 1, 37, 0, false, -1, true},  // another tint on the last row
      {"fs_glyph", 0.5f, 0.5f, 1, 1, 20, 0, false},        // on texel centres
      {"fs_glyph", 4.5f, 2.25f, 1, 1, 9, 0, false},        // on them along x only
      {"fs_glyph", 2.75f, 0.5f, 0.5f, 0.5f, 40, 0, false}, // magnified, on them along y every other row
      {"fs_glyph", 1.37f, 0.61f, 0.913f, 0.77f, 20, 0, false},  // between texels, rows of two groups and three pixels
      {"fs_glyph", 1.0f, 1.0f, 0.3f, 1, 70, 0, false},     // too wide to share the columns
      {"fs_glyph", 2.0f, 1.0f, 1, 1, 20, 0.02f, false},    // sloped
      {"fs_glyph", 2.0f, 1.0f, 1, 1, 20, 0, true},         // another x on the last row
      {"fs_glyph", 1.37f, 0.61f, 0.913f, 0.77f, 20, 0, false, 9},  // one row off the texture
      {"fs_glyph", 4.5f, 2.5f, 1, 1, 10, 0, false, 12},    // a group and a pixel, on texel centres
      {"fs_glyph", 3.3f, 2.8f, 0.5f, 1, 11, 0, false, 3},  // magnified along x: a group and two pixels
      {"fs_glyph", 2.0f, 1.0f, 1, 1, 20, 0, false, -1, true},  // another tint on the last row
      {"fs_icon", 0.5f, 0.5f, 1, 1, 22, 0, false},
      {"fs_icon", 0.3f, 0.2f, 1.3f, 1.1f, 22, 0, false},
      {"fs_icon", 2.0f, 1.0f, 0.7f, 1, 37, 0, true},
      {"fs_icon", 2.0f, 1.0f, 0.7f, 1, 37, 0, false, -1, true},
  };
  constexpr int32_t kRows = 14, x = 3, y = 5;
  const vec4 first_tint{0.9f, 0.6f, 0.3f, 0.8f}, last_tint{0.9f, 0.6f, 0.3f, 0.4f};
  const vec4 bounds{4.5f, 7.5f, 60.5f, 100}, rect{3, 5, 36, 14};
  const float radius = 6;
  const std::size_t widths = lane_widths();
  for (const Case& c : cases) {
    const std::string_view entry = c.entry;
    const bool image = entry == "fs_image", glyph = entry == "fs_glyph";
    wgpu::Resources res;
    res.groups[1][0].texture = glyph ? wgpu::TextureData{red.data(), tw, th, tw, wgpu::TexelLayout::R8}
                                     : wgpu::TextureData{rgba.data(), tw, th, tw * 4, wgpu::TexelLayout::Rgba8};
    res.groups[0][1].texture = {rgba.data(), tw, th, tw * 4, wgpu::TexelLayout::Rgba8};
    res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
    Scope m;
    m.icon_tex = &res.groups[0][1].texture;
    m.image_tex = &res.groups[1][0].texture;
    m.icon_sampler = res.groups[0][2].sampler;
    const uint32_t n = image ? 6 : 3, uv_slot = image ? 1 : 0;
    std::vector<wgpu::Vec4f> varyings(kRows * n);
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> step{};
    step[uv_slot] = {c.du / tw, c.slope / th, 0, 0};
    if (image) step[0] = {1, 0, 0, 0};
    for (int32_t k = 0; k < kRows; ++k) {
      wgpu::Vec4f* v = varyings.data() + std::size_t(k) * n;
      const vec4 tint = c.retinted && k == kRows - 1 ? last_tint : first_tint;
      const float u = (c.u0 + (c.shifted && k == kRows - 1 ? 0.5f : 0.0f)) / tw;
      v[uv_slot] = {u, k == c.far_row ? 3e7f : (c.v0 + static_cast<float>(k) * c.dv) / th, 0, 0};
      if (image) {
        v[0] = {static_cast<float>(x) + 0.5f, static_cast<float>(y + k) + 0.5f, 0, 0};
        v[2] = {rect.x, rect.y, rect.z, rect.w}, v[3] = {tint.x, tint.y, tint.z, tint.w};
        v[4] = {radius, 0, 0, 0}, v[5] = {bounds.x, bounds.y, bounds.z, bounds.w};
      } else {
        v[1] = {tint.x, tint.y, tint.z, tint.w}, v[2] = {bounds.x, bounds.y, bounds.z, bounds.w};
      }
    }
    for (std::size_t width = 0; width < widths; ++width) {
      std::vector<wgpu::Vec4f> out(kRows * c.count, {-1, -1, -1, -1});
      std::array<wgpu::SpanWritten, kRows> written{};
      wgpu::FragmentSpan span{x, y, c.count, varyings.data(), step.data(), &res, out.data()};
      span.rows = kRows, span.row_varyings = n, span.row_stride = c.count, span.written = written.data();
      loop_at_width(entry, width)(span);
      uint32_t drawn = 0;
      for (int32_t k = 0; k < kRows; ++k) {
        const wgpu::Vec4f* v = varyings.data() + std::size_t(k) * n;
        const vec4 tint = c.retinted && k == kRows - 1 ? last_tint : first_tint;
        const wgpu::SpanWritten w = written[k];
        drawn += w.end - w.begin;
        for (uint32_t i = 0; i < c.count; ++i) {
          const float fi = static_cast<float>(i);
          const vec4 pos{static_cast<float>(x) + fi + 0.5f, static_cast<float>(y + k) + 0.5f, 0, 1};
          const vec2 uv{v[uv_slot].x + fi * step[uv_slot].x, v[uv_slot].y + fi * step[uv_slot].y};
          const vec4 want = image  ? fs_image(m, {pos, {v[0].x + fi, v[0].y}, uv, rect, tint, radius, bounds})
                            : glyph ? fs_glyph(m, {pos, uv, tint, bounds})
                                    : fs_icon(m, {pos, uv, tint, bounds});
          const auto where = [&] {
            return std::string(entry) + " from " + std::to_string(c.u0) + ", " + std::to_string(c.v0) + " row " +
                   std::to_string(k) + " pixel " + std::to_string(i) + lanes_label(width);
          };
          if (i < w.begin || i >= w.end)
            EXPECT_EQ(want.w, 0.0f) << where() << ": skipped but the twin draws it";
          else
            EXPECT_TRUE(same_bits(out[std::size_t(k) * c.count + i], want)) << where();
        }
      }
      EXPECT_GT(drawn, 10 * (c.count - 2)) << entry;
    }
  }
}

// Icons and images: the loops read the texture a few lanes at a time (only the alpha for icons, the four
// channels with the BGRA order undone for images); every output must equal the twin's. The reads reach
// past the texture's edges, the clip starts and ends inside the span, and an R8 icon atlas, which the
// loops do not read themselves, goes through the twin.
TEST(ShaderAdaptors, IconAndImageLoopsEqualThePerPixelTwins) {
  std::vector<uint8_t> px(13 * 7 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  struct Case {
    const char* entry;
    wgpu::TexelLayout layout;
    float radius;     // images: the corner radius
    float tint_a;
  };
  const Case cases[] = {
      {"fs_icon", wgpu::TexelLayout::Rgba8, 0, 1.0f},  {"fs_icon", wgpu::TexelLayout::Bgra8, 0, 0.5f},
      {"fs_icon", wgpu::TexelLayout::R8, 0, 0.7f},     {"fs_image", wgpu::TexelLayout::Rgba8, 6, 1.0f},
      {"fs_image", wgpu::TexelLayout::Bgra8, 40, 0.6f}, {"fs_image", wgpu::TexelLayout::Rgba8, 0, 0.9f},
  };
  constexpr uint32_t n = 37;
  for (const Case& c : cases) {
    const bool icon = c.entry[3] == 'i' && c.entry[4] == 'c';
    const uint32_t row = c.layout == wgpu::TexelLayout::R8 ? 13 : 13 * 4;
    wgpu::Resources res;
    wgpu::TextureData& tex = icon ? res.groups[0][1].texture : res.groups[1][0].texture;
    tex = {px.data(), 13, 7, row, c.layout};
    res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
    Scope m;
    m.icon_tex = &res.groups[0][1].texture;
    m.image_tex = &res.groups[1][0].texture;
    m.icon_sampler = res.groups[0][2].sampler;
    std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
    const vec4 tint{0.9f, 0.6f, 0.3f, c.tint_a}, bounds{6.5f, 0, 35.5f, 100}, rect{4.25f, -3, 31, 20};
    const vec2 uv0{-0.09f, 0.3f}, duv{0.0331f, 0.0117f};
    std::array<wgpu::Vec4f, n> out{};
    out.fill({-1, -1, -1, -1});
    if (icon) {
      b[0] = {uv0.x, uv0.y, 0, 0}, d[0] = {duv.x, duv.y, 0, 0};
      b[1] = {tint.x, tint.y, tint.z, tint.w}, b[2] = {bounds.x, bounds.y, bounds.z, bounds.w};
    } else {
      b[0] = {2.5f, 7.5f, 0, 0}, d[0] = {1, 0, 0, 0};
      b[1] = {uv0.x, uv0.y, 0, 0}, d[1] = {duv.x, duv.y, 0, 0};
      b[2] = {rect.x, rect.y, rect.z, rect.w}, b[3] = {tint.x, tint.y, tint.z, tint.w};
      b[4] = {c.radius, 0, 0, 0}, b[5] = {bounds.x, bounds.y, bounds.z, bounds.w};
    }
    const wgpu::FragmentSpan span{2, 7, n, b.data(), d.data(), &res, out.data()};
    const wgpu::SpanWritten w = fragment_loop(c.entry)(span);
    EXPECT_LT(w.begin + 16, w.end) << c.entry;
    for (uint32_t i = 0; i < n; ++i) {
      const float fi = static_cast<float>(i);
      const vec4 pos{2.0f + fi + 0.5f, 7.5f, 0, 1};
      const vec2 uv{uv0.x + fi * duv.x, uv0.y + fi * duv.y};
      const vec4 want = icon ? fs_icon(m, {pos, uv, tint, bounds})
                             : fs_image(m, {pos, {2.5f + fi, 7.5f}, uv, rect, tint, c.radius, bounds});
      if (i < w.begin || i >= w.end) {
        EXPECT_EQ(want.w, 0.0f) << c.entry << " pixel " << i << " skipped but the twin draws it";
      } else {
        EXPECT_TRUE(same_bits(out[i], want)) << c.entry << " layout " << int(c.layout) << " pixel " << i;
      }
    }
  }
}

// Pictures read their texels a pair per lane and row, and at sixteen lanes, where the lanes' columns lie
// close enough together, as runs of texels moved to the lanes. Spans at texel centres and between them,
// magnified, a little and a good deal smaller than the picture (where the runs no longer reach), along a
// sloped row, into the right edge and on the last row, for both byte orders: every output must equal the
// twin's, at every lane width.
TEST(ShaderAdaptors, PictureLoopsEqualThePerPixelTwinAtEveryScale) {
  constexpr uint32_t pw = 96, ph = 12;
  std::vector<uint8_t> px(pw * ph * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  struct Case {
    float u0, v0;  // texel coordinates read at the span's first pixel centre (whole numbers: a texel's centre)
    float du, dv;  // texels per pixel
  };
  const Case cases[] = {
      {3, 4, 1, 0},             // texel centres
      {10.25f, 7.25f, 1, 0},    // between texels
      {5.25f, 2.75f, 0.5f, 0},  // magnified twice
      {2.0f, 3.3f, 1.4f, 0},    // a little smaller than the picture
      {1.5f, 5.6f, 1.97f, 0},   // almost half its size: the runs' last reach
      {0.7f, 6.1f, 2.6f, 0},    // smaller still
      {4.0f, 6.0f, 1, 0.01f},   // a sloped row
      {60.5f, 5.5f, 1, 0},      // into the right edge
      {20.0f, 11.6f, 0.5f, 0},  // the last row
  };
  constexpr uint32_t n = 40;
  const vec4 tint{0.9f, 0.6f, 0.3f, 0.8f}, bounds{1.5f, 0, 38.5f, 100}, rect{0, -3, 40, 20};
  const std::size_t widths = lane_widths();
  for (const wgpu::TexelLayout layout : {wgpu::TexelLayout::Rgba8, wgpu::TexelLayout::Bgra8})
    for (const Case& c : cases) {
      wgpu::Resources res;
      res.groups[1][0].texture = {px.data(), pw, ph, pw * 4, layout};
      res.groups[0][2].sampler = {wgpu::NativeAddress::ClampToEdge, wgpu::NativeAddress::ClampToEdge, true, true};
      Scope m;
      m.image_tex = &res.groups[1][0].texture;
      m.icon_sampler = res.groups[0][2].sampler;
      std::array<wgpu::Vec4f, wgpu::kMaxVaryings> b{}, d{};
      const vec2 uv0{(c.u0 + 0.5f) / pw, (c.v0 + 0.5f) / ph}, duv{c.du / pw, c.dv / ph};
      b[0] = {0.5f, 3.5f, 0, 0}, d[0] = {1, 0, 0, 0};
      b[1] = {uv0.x, uv0.y, 0, 0}, d[1] = {duv.x, duv.y, 0, 0};
      b[2] = {rect.x, rect.y, rect.z, rect.w}, b[3] = {tint.x, tint.y, tint.z, tint.w};
      b[4] = {4, 0, 0, 0}, b[5] = {bounds.x, bounds.y, bounds.z, bounds.w};
      for (std::size_t width = 0; width < widths; ++width) {
        std::vector<wgpu::Vec4f> out(n, {-1, -1, -1, -1});
        const wgpu::FragmentSpan span{0, 3, n, b.data(), d.data(), &res, out.data()};
        const wgpu::SpanWritten w = loop_at_width("fs_image", width)(span);
        EXPECT_LT(w.begin + 16, w.end);
        for (uint32_t i = w.begin; i < w.end; ++i) {
          const float fi = static_cast<float>(i);
          const vec2 uv{uv0.x + fi * duv.x, uv0.y + fi * duv.y};
          const vec4 want = fs_image(m, {{fi + 0.5f, 3.5f, 0, 1}, {0.5f + fi, 3.5f}, uv, rect, tint, 4, bounds});
          EXPECT_TRUE(same_bits(out[i], want)) << "from " << c.u0 << ", " << c.v0 << " step " << c.du << " layout "
                                               << int(layout) << lanes_label(width) << ": pixel " << i;
        }
      }
    }
}

// One small frame through every pipeline and the whole blur chain, on a device of the given path. The
// sizes are odd so that every loop ends in a partial vector.
// With `lids`, opaque rectangles end the scene's pass and the last one, over parts of every kind of draw
// before them; hide_covered as the harness takes it.
std::vector<uint8_t> mixed_frame(wgpu::CpuPath path, bool lids = false, bool hide_covered = true) {
  Harness gpu(wgpu::TextureFormat::RGBA8Unorm, 1, path, hide_covered);
  uint32_t seed = 99;
  auto uni = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<uint8_t> atlas(23 * 19 * 4), glyphs(29 * 17), picture(13 * 11 * 4);
  for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>((i * 40503u) >> 7);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 ^ i >> 3);
  gpu.set_icon_atlas(23, 19, atlas);
  wgpu::BindGroup glyph_group = gpu.image_group(gpu.upload(29, 17, wgpu::TextureFormat::R8Unorm, glyphs));
  wgpu::BindGroup picture_group = gpu.image_group(gpu.upload(13, 11, wgpu::TextureFormat::RGBA8Unorm, picture));

  std::vector<orvl::RectIn> rects;
  for (float code : {0.0f, 1.0f, 2.0f, 3.0f})
    for (int k = 0; k < 6; ++k) {
      orvl::RectIn r = solid({uni(-5, 60), uni(-5, 40), uni(3, 40), uni(3, 30)},
                             {uni(0, 1), uni(0, 1), uni(0, 1), uni(0.3f, 1)}, uni(0, 12), k % 2 ? uni(0.5f, 3) : 0,
                             k % 3 == 0 ? uni(1, 8) : 0);
      r.fill2 = {uni(0, 1), uni(0, 1), uni(0, 1), 1};
      r.grad = {code, uni(0, 6), uni(0, 1), 0};
      rects.push_back(r);
    }
  std::vector<orvl::IconIn> icons, quads, images;
  for (int k = 0; k < 8; ++k) {
    const float x = uni(-4, 60), y = uni(-4, 38);
    icons.push_back({{x, y, uni(4, 20), uni(4, 20)}, {uni(0, 0.5f), uni(0, 0.5f), uni(0.5f, 1), uni(0.5f, 1)},
                     {1, 1, 1, uni(0.4f, 1)}, {}, kNoClip});
    quads.push_back({{y, x, uni(3, 11), uni(5, 15)}, {uni(0, 0.5f), uni(0, 0.5f), uni(0.5f, 1), uni(0.5f, 1)},
                     {uni(0, 1), uni(0, 1), uni(0, 1), 1}, {}, {uni(0, 20), uni(0, 10), uni(30, 67), uni(20, 43)}});
  }
  images.push_back({{7.5f, 3.25f, 41, 29}, {0, 0, 1, 1}, {1, 1, 1, 0.9f}, {5, 0, 0, 0}, kNoClip});
  std::vector<orvl::PathIn> arcs = {{{33, 21, 11, 0}, {2.5f, 1, -1.2f, 4.1f}, {0.3f, 0.7f, 1, 1}, kNoClip}};

  // Bands of rows between their edges, holes short and long inside spans, spans hidden at either end.
  const std::vector<orvl::RectIn> opaque = {solid({9.5f, 4, 30, 19}, {0.2f, 0.5f, 0.3f, 1}),
                                            solid({44, 13.5f, 3, 22}, {0.9f, 0.8f, 0.1f, 1}),
                                            solid({-2, 30, 20, 7}, {0.1f, 0.1f, 0.4f, 1}),
                                            solid({52, 1, 20, 40}, {0.6f, 0.1f, 0.1f, 1})};
  const std::vector<Draw> lid_draw = {
      {"orvel-rect-pipeline", bytes_of<orvl::RectIn>(opaque), static_cast<uint32_t>(opaque.size()), 6, {}}};
  auto with_lids = [&](std::vector<Draw> draws) {
    if (lids) draws.insert(draws.end(), lid_draw.begin(), lid_draw.end());
    return draws;
  };
  wgpu::Texture scene = gpu.make_target(67, 43), half = gpu.make_target(33, 21), quarter = gpu.make_target(16, 10);
  wgpu::Texture result = gpu.make_target(33, 21), out = gpu.make_target(67, 43);
  gpu.pass(scene, {0.1, 0.2, 0.3, 1},
           with_lids({{"orvel-rect-pipeline", bytes_of<orvl::RectIn>(rects), static_cast<uint32_t>(rects.size()), 6, {}},
                      {"orvel-path-pipeline", bytes_of<orvl::PathIn>(arcs), 1, 6, {}},
                      {"orvel-image-pipeline", bytes_of<orvl::IconIn>(images), 1, 6, picture_group},
                      {"orvel-icon-pipeline", bytes_of<orvl::IconIn>(icons), static_cast<uint32_t>(icons.size()), 6, {}},
                      {"orvel-glyph-pipeline", bytes_of<orvl::IconIn>(quads), static_cast<uint32_t>(quads.size()), 6,
                       glyph_group}}));
  gpu.pass(half, {0, 0, 0, 1}, {{"orvel-blur-down", {}, 1, 3, gpu.image_group(scene)}});
  gpu.pass(quarter, {0, 0, 0, 1}, {{"orvel-blur-down", {}, 1, 3, gpu.image_group(half)}});
  gpu.pass(result, {0, 0, 0, 1}, {{"orvel-blur-up", {}, 1, 3, gpu.image_group(quarter)}});
  std::vector<orvl::RectIn> windows = {solid({3, 2, 40, 17}, {1, 1, 1, 1}, 6), solid({30, 20, 35, 21}, {1, 1, 1, 0.7f}, 9)};
  gpu.pass(out, {0, 0, 0, 1},
           with_lids({{"orvel-blit", {}, 1, 3, gpu.image_group(scene)},
                      {"orvel-blur-window", bytes_of<orvl::RectIn>(windows), 2, 6, gpu.image_group(result)}}));
  EXPECT_TRUE(gpu.errors.empty()) << gpu.errors.front();
  return out.read_back();
}

// Under opaque rectangles the device shades only the visible pieces of the spans below, a band of rows
// per call with the pieces as windows; every kind of draw must come out as if it were shaded whole.
TEST(ShaderCover, OpaqueLidsOverEveryKindOfDrawChangeNoByte) {
  for (const wgpu::CpuPath path : {wgpu::CpuPath::Baseline, wgpu::CpuPath::Avx2, wgpu::CpuPath::Avx512}) {
    if (wgpu::usable_cpu_path(path) != path) continue;
    SCOPED_TRACE(static_cast<int>(path));
    const std::vector<uint8_t> hiding = mixed_frame(path, true), plain = mixed_frame(path, true, false);
    EXPECT_NE(hiding, mixed_frame(path)) << "the lids show";
    EXPECT_EQ(hiding, plain);
  }
}

TEST(ShaderPaths, EveryWidePathDrawsTheBaselinePicture) {
  if (wgpu::usable_cpu_path(wgpu::CpuPath::Avx2) == wgpu::CpuPath::Baseline) {
    GTEST_SKIP() << "the processor has no AVX2";
  }
  const std::vector<uint8_t> base = mixed_frame(wgpu::CpuPath::Baseline);
  // The frame is not blank: the comparison sees drawn pixels.
  EXPECT_NE(std::count(base.begin(), base.end(), uint8_t{0}), static_cast<std::ptrdiff_t>(base.size()));
  for (const wgpu::CpuPath path : {wgpu::CpuPath::Avx2, wgpu::CpuPath::Avx512}) {
    if (wgpu::usable_cpu_path(path) != path) continue;
    const std::vector<uint8_t> wide = mixed_frame(path);
    ASSERT_EQ(base.size(), wide.size());
    std::size_t differing = 0, first = base.size();
    for (std::size_t i = 0; i < base.size(); ++i)
      if (base[i] != wide[i]) ++differing, first = std::min(first, i);
    EXPECT_EQ(differing, 0u) << (path == wgpu::CpuPath::Avx2 ? "AVX2" : "AVX-512") << ": first at pixel " << first / 4
                             << " of a 67-pixel row";
  }
}

TEST(ShaderPaths, TheBaselineSwitchCapsThePath) {
  using wgpu::CpuPath;
  struct Case {
    CpuPath processor;  // the processor's widest
    const char* value;  // ORVL_CPU_BASELINE
    CpuPath want;
  };
  const Case cases[] = {
      {CpuPath::Avx512, nullptr, CpuPath::Avx512},     {CpuPath::Avx512, "1", CpuPath::Baseline},
      {CpuPath::Avx512, "avx2", CpuPath::Avx2},        {CpuPath::Avx512, "0", CpuPath::Avx512},
      {CpuPath::Avx512, "", CpuPath::Avx512},          {CpuPath::Avx512, "AVX2", CpuPath::Avx512},
      {CpuPath::Avx2, nullptr, CpuPath::Avx2},         {CpuPath::Avx2, "1", CpuPath::Baseline},
      {CpuPath::Avx2, "avx2", CpuPath::Avx2},          {CpuPath::Avx2, "0", CpuPath::Avx2},
      {CpuPath::Baseline, nullptr, CpuPath::Baseline}, {CpuPath::Baseline, "avx2", CpuPath::Baseline},
      {CpuPath::Baseline, "1", CpuPath::Baseline},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wgpu::cpu_path_for(c.processor, c.value), c.want)
        << "processor " << int(c.processor) << ", " << (c.value ? c.value : "unset");
  // A device asked for a path gets it where the processor has it, else the processor's widest below it.
  const CpuPath widest = wgpu::usable_cpu_path(CpuPath::Avx512);
  EXPECT_EQ(wgpu::usable_cpu_path(CpuPath::Baseline), CpuPath::Baseline);
  EXPECT_EQ(wgpu::usable_cpu_path(CpuPath::Avx2), std::min(widest, CpuPath::Avx2));
  // And this process honours the variable.
  const char* v = std::getenv(wgpu::kCpuBaselineVariable);
  EXPECT_EQ(wgpu::process_cpu_path(), wgpu::cpu_path_for(widest, v));
  if (v && std::string_view(v) == "1") {
    EXPECT_EQ(wgpu::process_cpu_path(), CpuPath::Baseline);
  }
  if (v && std::string_view(v) == "avx2") {
    EXPECT_EQ(wgpu::process_cpu_path(), std::min(widest, CpuPath::Avx2));
  }
}

// ---- shapes under opaque ones ------------------------------------------------------------------------
// The device leaves out the pixels of earlier shapes that a later opaque one covers. Random scenes of
// overlapping shapes (opaque and nearly opaque fills, gradients, the wave field, borders, softness,
// radii up to a stadium, clips, scissors, replacing pipelines, single triangles) are drawn with and
// without that and compared byte for byte.

struct CoverScene {
  std::vector<std::vector<orvl::RectIn>> draws;
  std::vector<int> kind;  // 0 blended quads, 1 replacing quads, 2 blended first triangles
  std::vector<std::optional<std::array<uint32_t, 4>>> scissor;
};

constexpr uint32_t kSceneW = 150, kSceneH = 100;  // three by two tiles

CoverScene cover_scene(uint32_t seed) {
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto uni = [&](float lo, float hi) { return lo + (hi - lo) * float(next() % 10000) / 9999.0f; };
  auto pick = [&](std::initializer_list<float> v) { return v.begin()[next() % v.size()]; };
  const float below_one = std::nextafter(1.0f, 0.0f);
  CoverScene scene;
  const int draws = 6 + int(next() % 6);
  for (int d = 0; d < draws; ++d) {
    std::vector<orvl::RectIn> records;
    for (int k = 1 + int(next() % 4); k > 0; --k) {
      orvl::RectIn in;
      // Whole, half and odd fractions of a pixel, so that edges fall on and beside pixel centres.
      const float fx = pick({0.0f, 0.5f, 0.37f}), fy = pick({0.0f, 0.5f, 0.81f});
      in.rect = {float(int(next() % 170)) - 20 + fx, float(int(next() % 120)) - 20 + fy, uni(3, 120), uni(3, 90)};
      in.fill = {uni(0, 1), uni(0, 1), uni(0, 1), pick({1, 1, 1, below_one, 0.5f, 0})};
      in.fill2 = {uni(0, 1), uni(0, 1), uni(0, 1), pick({1, 1, below_one, 0.7f})};
      in.grad = {pick({0, 0, 1, 2, 3}), uni(0, 6.3f), uni(0, 1), 0};
      in.params = {pick({0, 0, 2, 7, 45, uni(0, 20)}), pick({0, 0, 1, 2.5f}), pick({0, 0, 3, 18}), 0};
      in.border = {uni(0, 1), uni(0, 1), uni(0, 1), pick({0.08f, 1, 0.3f, 0})};
      in.bounds = kNoClip;
      if (next() % 3 == 0) {
        const float x0 = uni(-5, 100) + pick({0, 0.5f, 0.2f}), y0 = uni(-5, 70) + pick({0, 0.5f, 0.7f});
        in.bounds = {x0, y0, x0 + uni(0, 80), y0 + uni(0, 60)};
      }
      records.push_back(in);
    }
    scene.draws.push_back(records);
    scene.kind.push_back(next() % 5 == 0 ? 1 : (next() % 5 == 0 ? 2 : 0));
    std::optional<std::array<uint32_t, 4>> sc;
    if (next() % 4 == 0) {
      const uint32_t x = next() % 120, y = next() % 80;
      sc = std::array<uint32_t, 4>{x, y, 1 + next() % (kSceneW - x), 1 + next() % (kSceneH - y)};
    }
    scene.scissor.push_back(sc);
  }
  return scene;
}

constexpr const char* kReplaceRect = "orvel-rect-replace";

// The rect pipeline once more, replacing the target instead of blending.
void add_replacing_rect(Harness& h) {
  wgpu::RenderPipelineDescriptor d;
  d.label = kReplaceRect;
  d.layout = h.pipeline_layout;
  d.vertex.module = h.module;
  d.vertex.entry_point = "vs_rect";
  std::vector<wgpu::VertexAttribute> a;
  for (uint32_t k = 0; k < 7; ++k) a.push_back({wgpu::VertexFormat::Float32x4, 16ull * k, k});
  d.vertex.buffers.push_back({sizeof(orvl::RectIn), wgpu::VertexStepMode::Instance, a});
  d.fragment = wgpu::FragmentState{h.module, "fs_rect", {{h.format, std::nullopt, wgpu::ColorWrite::All}}};
  h.pipelines[kReplaceRect] = h.device.create_render_pipeline(d);
}

std::vector<uint8_t> draw_cover_scene(Harness& h, const CoverScene& scene) {
  std::vector<Draw> draws;
  for (std::size_t i = 0; i < scene.draws.size(); ++i) {
    const auto& r = scene.draws[i];
    const uint32_t n = uint32_t(r.size());
    const char* pipeline = scene.kind[i] == 1 ? kReplaceRect : "orvel-rect-pipeline";
    draws.push_back({pipeline, bytes_of<orvl::RectIn>(r), n, scene.kind[i] == 2 ? 3u : 6u, {}, scene.scissor[i]});
  }
  return h.render(kSceneW, kSceneH, {0.2, 0.1, 0.05, 0.6}, draws);
}

// How many of `rounds` random scenes the two harnesses draw differently.
int differing_scenes(Harness& a, Harness& b, int rounds) {
  add_replacing_rect(a);
  add_replacing_rect(b);
  int differ = 0;
  for (int round = 0; round < rounds; ++round) {
    const CoverScene scene = cover_scene(977u * uint32_t(round) + 5u);
    differ += draw_cover_scene(a, scene) != draw_cover_scene(b, scene);
  }
  EXPECT_TRUE(a.errors.empty() && b.errors.empty());
  return differ;
}

TEST(ShaderCover, LeavingOutCoveredPixelsChangesNoByte) {
  for (const wgpu::TextureFormat format : {wgpu::TextureFormat::RGBA8Unorm, wgpu::TextureFormat::BGRA8UnormSrgb}) {
    Harness hiding(format), plain(format, 1, std::nullopt, false);
    EXPECT_EQ(differing_scenes(hiding, plain, 150), 0) << "format " << int(format);
  }
}

// fs_rect's opaque part as the device asks for it, for a record drawn by vs_rect (the position is the
// pixel centre) over `box`.
wgpu::PixelRect opaque_part(const orvl::RectIn& r, const wgpu::PixelRect& box) {
  wgpu::OpaqueFn fn = nullptr;
  for (const auto& f : native_module().fragment)
    if (f.name == "fs_rect") fn = f.opaque;
  if (!fn) return {};
  const float rx = float(box.x0) + 0.25f, ry = float(box.y0) + 0.75f;
  std::array<wgpu::Vec4f, 8> value{}, ddx{}, ddy{};
  value[0] = {rx, ry, 0, 0};
  ddx[0] = {1, 0, 0, 0};
  ddy[0] = {0, 1, 0, 0};
  std::memcpy(static_cast<void*>(&value[1]), &r, sizeof r);
  return fn({value.data(), ddx.data(), ddy.data(), rx, ry, nullptr}, box);
}

TEST(ShaderCover, TheRectanglesOpaquePartIsOpaqueInTheTwin) {
  // Every pixel of the part has alpha exactly 1 in the per-pixel twin (one pixel too many, or a fill
  // alpha just below 1 taken in, fails), and opaque shapes do have a part.
  int with_part = 0;
  for (uint32_t round = 0; round < 400; ++round) {
    const CoverScene scene = cover_scene(31u * round + 7u);
    for (const orvl::RectIn& r : scene.draws[0]) {
      const wgpu::PixelRect box{-30, -30, 200, 150};
      const wgpu::PixelRect part = opaque_part(r, box);
      if (part.empty()) continue;
      ++with_part;
      EXPECT_TRUE(part.x0 >= box.x0 && part.y0 >= box.y0 && part.x1 <= box.x1 && part.y1 <= box.y1);
      RectOut in;
      std::memcpy(static_cast<void*>(&in.rect), &r, sizeof r);
      for (int32_t y = part.y0; y < part.y1; ++y)
        for (int32_t x = part.x0; x < part.x1; ++x) {
          in.position = {float(x) + 0.5f, float(y) + 0.5f, 0, 1};
          in.px = {float(x) + 0.5f, float(y) + 0.5f};
          const float a = fs_rect(in).w;
          if (a != 1.0f) {
            ADD_FAILURE() << "alpha " << a << " at " << x << ", " << y << " in round " << round;
            return;
          }
        }
    }
  }
  EXPECT_GT(with_part, 100);
}

TEST(ShaderCover, KnownRecordsHaveTheirOpaquePart) {
  const float below_one = std::nextafter(1.0f, 0.0f);
  const wgpu::PixelRect box{0, 0, 100, 100};
  auto record = [](float fill_a, float code, float fill2_a, float radius, float border, float soft, Bounds b) {
    orvl::RectIn in;
    in.rect = {10, 20, 40, 30};
    in.fill = {0.3f, 0.4f, 0.5f, fill_a};
    in.fill2 = {0.1f, 0.2f, 0.3f, fill2_a};
    in.grad = {code, 0.7f, 0.5f, 0};
    in.params = {radius, border, soft, 0};
    in.border = {1, 1, 1, 0.08f};
    in.bounds = b;
    return in;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    orvl::RectIn in;
    wgpu::PixelRect want;
  };
  const Case cases[] = {
      // Centres 10.5 and 49.5 lie half a pixel inside, where the edge's coverage is not yet 1.
      {"sharp square corners", record(1, 0, 0, 0, 0, 0, kNoClip), {11, 21, 49, 49}},
      {"alpha just below 1", record(below_one, 0, 1, 0, 0, 0, kNoClip), {}},
      {"gradient of opaque ends", record(1, 1, 1, 0, 0, 0, kNoClip), {11, 21, 49, 49}},
      {"gradient ending below 1", record(1, 2, below_one, 0, 0, 0, kNoClip), {}},
      {"wave field", record(1, 3, 0, 0, 0, 0, kNoClip), {11, 21, 49, 49}},
      {"NaN fill code", record(1, nan, 1, 0, 0, 0, kNoClip), {}},
      // The straight band of a radius 5: x within 15 .. 45 of the centre's column, the whole height.
      {"radius", record(1, 0, 0, 5, 0, 0, kNoClip), {15, 21, 45, 49}},
      {"border of 2", record(1, 0, 0, 0, 2, 0, kNoClip), {13, 23, 47, 47}},
      {"softness of 6", record(1, 0, 0, 0, 0, 6, kNoClip), {13, 23, 47, 47}},
      {"clip", record(1, 0, 0, 0, 0, 0, {20.5f, 0, 30.4f, 1e9f}), {20, 21, 30, 49}},
  };
  for (const Case& c : cases) {
    const wgpu::PixelRect got = opaque_part(c.in, box);
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.what;
    } else {
      EXPECT_TRUE(got.x0 == c.want.x0 && got.y0 == c.want.y0 && got.x1 == c.want.x1 && got.y1 == c.want.y1)
          << c.what << ": " << got.x0 << " " << got.y0 << " " << got.x1 << " " << got.y1;
    }
  }
}

// A wrong opaque part must show in the pictures: the comparison above is only as good as that.
wgpu::OpaqueFn true_rect_opaque = nullptr;

TEST(ShaderCover, AnOpaquePartOnePixelTooWideChangesThePicture) {
  static wgpu::NativeModule wider = native_module();
  for (auto& f : wider.fragment)
    if (f.name == "fs_rect") {
      true_rect_opaque = f.opaque;
      f.opaque = [](const wgpu::FragmentPlanes& p, const wgpu::PixelRect& box) {
        wgpu::PixelRect r = true_rect_opaque(p, box);
        if (!r.empty()) ++r.x1;
        return r;
      };
    }
  Harness wrong(wgpu::TextureFormat::RGBA8Unorm, 1, std::nullopt, true, &wider);
  Harness plain(wgpu::TextureFormat::RGBA8Unorm, 1, std::nullopt, false);
  EXPECT_GT(differing_scenes(wrong, plain, 40), 0);
}

TEST(ShaderModule, TheTextDeclaresEveryTwin) {
  const std::string_view text = wgsl_source();
  for (const auto& v : native_module().vertex) EXPECT_NE(text.find("fn " + std::string(v.name) + "("), text.npos) << v.name;
  for (const auto& f : native_module().fragment) EXPECT_NE(text.find("fn " + std::string(f.name) + "("), text.npos) << f.name;
  EXPECT_EQ(native_module().vertex.size() + native_module().fragment.size(), 15u);
  for (const char* shared : {"corner", "to_clip", "clip_cover", "sd_rounded_box", "fill_at", "sd_segment", "sd_arc"})
    EXPECT_NE(text.find("fn " + std::string(shared) + "("), text.npos) << shared;
}

}  // namespace
}  // namespace orvl::shader
