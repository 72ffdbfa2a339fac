// One launcher frame (about 400 rounded rectangles with borders and shadows, 60 icons, 1500 glyph quads,
// 8 images, a few arcs, a progress bar and one backdrop blur chain under two frosted panels, its passes
// cut to what the panels see as the renderer does) at 1080 x 680 and at 2160 x 1360, drawn by the CPU
// device with one, two and all threads, and by the real WebGPU implementation (npm webgpu over
// SwiftShader, through node) on the same machine in the same run. The CPU device draws three kinds of
// frame: every pass changed, the same frame again, and the progress bar one step further.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "scene.hpp"
#include "orvl_gpu/render/frame_plan.hpp"
#include "orvl/testing/fixtures.hpp"
#include "orvl_gpu/shader/shader.hpp"

namespace {

using namespace orvl;
using orvl::wgsl::records;
using orvl::wgsl::Scene;

using orvl::wgsl::rect;

float F(int v) { return static_cast<float>(v); }

// The scene and where its progress bar's record is: pass, draw, record index in that draw.
struct BenchScene {
  Scene scene;
  std::size_t bar_pass = 0, bar_draw = 0, bar_record = 0;
  RectIn bar;
};

BenchScene launcher_frame(float s) {
  const uint32_t W = static_cast<uint32_t>(1080 * s), H = static_cast<uint32_t>(680 * s);
  std::mt19937 rng(7);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  BenchScene bench;
  Scene& sc = bench.scene;
  sc.name = "launcher";
  // Icon atlas 384 x 1152 with soft-edged blobs; glyph atlas 512 x 512; eight 320 x 180 pictures.
  sc.icon_w = 384, sc.icon_h = 1152;
  sc.icon_atlas.resize(384 * 1152 * 4);
  for (uint32_t y = 0; y < 1152; ++y)
    for (uint32_t x = 0; x < 384; ++x) {
      const float dx = float(x % 96) - 48, dy = float(y % 96) - 48;
      const float d = std::sqrt(dx * dx + dy * dy);
      uint8_t* p = &sc.icon_atlas[4 * (y * 384 + x)];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::clamp(40.0f - d, 0.0f, 1.0f) * 255);
    }
  std::vector<uint8_t> glyphs(512 * 512);
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  sc.textures.push_back({"orvel-glyph-atlas", 512, 512, wgpu::TextureFormat::R8Unorm, glyphs});
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> px(320 * 180 * 4);
    for (std::size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>((k * (i + 3)) ^ (k >> 7));
    sc.textures.push_back({"picture" + std::to_string(i), 320, 180, wgpu::TextureFormat::RGBA8Unorm, px});
  }
  sc.targets = {{"orvel-blur-scene", W, H}, {"orvel-blur-half", W / 2, H / 2}, {"orvel-blur-quarter", W / 4, H / 4},
                {"orvel-blur-result", W / 2, H / 2}, {"out", W, H}};

  // Layer 0: background, hero with the wave field, 20 cards of 19 rects each, images, icons, glyphs.
  std::vector<RectIn> rects = {rect({0, 0, float(W), float(H)}, {0.06f, 0.07f, 0.09f, 1}, 0)};
  RectIn hero = rect({24 * s, 80 * s, 1032 * s, 150 * s}, {0.05f, 0.08f, 0.12f, 1}, 18 * s);
  hero.grad = {3, 12.0f, 1.0f, 0};
  rects.push_back(hero);
  std::vector<IconIn> icons, quads;
  std::vector<PathIn> paths;
  for (int c = 0; c < 20; ++c) {
    const float x = (24 + F(c % 5) * 208) * s, y = (250 + F(c / 5) * 108) * s, w = 196 * s, h = 100 * s;
    rects.push_back(rect({x, y + 6 * s, w, h}, {0, 0, 0, 0.45f}, 14 * s, 0, {}, 18 * s));
    RectIn body = rect({x, y, w, h}, {0.12f, 0.13f, 0.16f, 1}, 14 * s, 1 * s, {1, 1, 1, 0.08f});
    body.fill2 = {0.09f, 0.1f, 0.13f, 1};
    body.grad = {1, 1.2f, 0, 0};
    rects.push_back(body);
    for (int k = 0; k < 17; ++k) {
      const float bx = x + (8 + F(k % 6) * 30) * s, by = y + (40 + F(k / 6) * 18) * s;
      rects.push_back(rect({bx, by, 26 * s, 14 * s}, {uni(0.2f, 0.9f), uni(0.2f, 0.9f), uni(0.2f, 0.9f), 1}, 7 * s,
                           k % 3 == 0 ? 1 * s : 0, {1, 1, 1, 0.3f}));
    }
    for (int k = 0; k < 3; ++k) {
      const uint32_t cell = static_cast<uint32_t>(c * 3 + k) % 46;
      const float u0 = float(cell % 4) * 96 / 384, v0 = float(cell / 4) * 96 / 1152;
      icons.push_back({{x + (8 + F(k) * 28) * s, y + 10 * s, 22 * s, 22 * s}, {u0, v0, u0 + 96.0f / 384, v0 + 96.0f / 1152},
                       {0.9f, 0.92f, 0.95f, 1}, {}, kNoClip});
    }
    if (c == 17) {  // a download in progress on a card of the bottom row, clear of the frosted panels
      bench.bar_record = rects.size();
      bench.bar = rect({x + 8 * s, y + 88 * s, 60 * s, 6 * s}, {0.3f, 0.6f, 1, 1}, 3 * s);
      rects.push_back(bench.bar);
    }
    if (c % 2 == 0) paths.push_back({{x + w - 24 * s, y + 22 * s, 12 * s, 0}, {3 * s, 1, -1.57f, 4.0f}, {0.4f, 0.8f, 1, 1}, kNoClip});
  }
  // 1500 glyphs of about 9 x 14 pixels in lines of 50.
  for (int g = 0; g < 1500; ++g) {
    const float gx = (30 + F(g % 50) * 20.5f) * s, gy = (20 + F(g / 50) * 21.5f) * s;
    const float u0 = F((g * 37) % 500) / 512, v0 = F((g * 91) % 490) / 512;
    quads.push_back({{gx, gy, 9 * s, 14 * s}, {u0, v0, u0 + 9.0f / 512, v0 + 14.0f / 512}, {0.92f, 0.93f, 0.95f, 1}, {}, kNoClip});
  }
  std::vector<orvl::wgsl::SceneDraw> layer0 = {
      {"orvel-rect-pipeline", records(rects), uint32_t(rects.size()), 6, ""},
      {"orvel-path-pipeline", records(paths), uint32_t(paths.size()), 6, ""},
  };
  for (int i = 0; i < 8; ++i) {
    std::vector<IconIn> q = {{{(40 + F(i) * 128) * s, 96 * s, 112 * s, 63 * s}, {0, 0, 1, 1}, {1, 1, 1, 1}, {10 * s, 0, 0, 0}, kNoClip}};
    layer0.push_back({"orvel-image-pipeline", records(q), 1, 6, "picture" + std::to_string(i)});
  }
  layer0.push_back({"orvel-icon-pipeline", records(icons), uint32_t(icons.size()), 6, ""});
  layer0.push_back({"orvel-glyph-pipeline", records(quads), uint32_t(quads.size()), 6, "orvel-glyph-atlas"});

  // Layer 1: the frosted header and a modal panel over the blurred page, with their own content.
  std::vector<RectIn> blurs = {rect({0, 0, float(W), 64 * s}, {1, 1, 1, 1}, 0),
                               rect({340 * s, 200 * s, 400 * s, 280 * s}, {1, 1, 1, 0.95f}, 16 * s)};
  std::vector<RectIn> over = {rect({0, 0, float(W), 64 * s}, {0.1f, 0.1f, 0.12f, 0.55f}, 0),
                              rect({340 * s, 206 * s, 400 * s, 280 * s}, {0, 0, 0, 0.5f}, 16 * s, 0, {}, 24 * s),
                              rect({340 * s, 200 * s, 400 * s, 280 * s}, {0.14f, 0.15f, 0.18f, 0.7f}, 16 * s, 1 * s, {1, 1, 1, 0.12f})};
  for (int k = 0; k < 6; ++k) over.push_back(rect({(360 + F(k) * 62) * s, 420 * s, 56 * s, 32 * s}, {0.3f, 0.5f, 0.9f, 1}, 8 * s));
  std::vector<IconIn> glyphs1(quads.begin(), quads.begin() + 200);

  // The blur passes make only what the panels show, one scissored draw per rectangle, as the renderer does.
  const BlurScissors cut = blur_scissors(blurs, blur_target_sizes(W, H));
  auto blur_pass = [&](const char* target, const char* pipeline, const char* source, const std::vector<PixelRect>& rs) {
    orvl::wgsl::ScenePass pass{target, {0, 0, 0, 1}, {}};
    for (const PixelRect& r : rs)
      pass.draws.push_back({pipeline, {}, 1, 3, source, std::array<uint32_t, 4>{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}});
    sc.passes.push_back(pass);
  };
  bench.bar_pass = sc.passes.size();
  bench.bar_draw = 0;
  sc.passes.push_back({"orvel-blur-scene", {0.06, 0.07, 0.09, 1}, layer0});
  blur_pass("orvel-blur-half", "orvel-blur-down", "orvel-blur-scene", cut.half);
  blur_pass("orvel-blur-quarter", "orvel-blur-down", "orvel-blur-half", cut.quarter);
  blur_pass("orvel-blur-result", "orvel-blur-up", "orvel-blur-quarter", cut.result);
  sc.passes.push_back({"out", {0.06, 0.07, 0.09, 1},
                       {{"orvel-blit", {}, 1, 3, "orvel-blur-scene"},
                        {"orvel-blur-window", records(blurs), uint32_t(blurs.size()), 6, "orvel-blur-result"},
                        {"orvel-rect-pipeline", records(over), uint32_t(over.size()), 6, ""},
                        {"orvel-glyph-pipeline", records(glyphs1), uint32_t(glyphs1.size()), 6, "orvel-glyph-atlas"}}});
  return bench;
}

// The kinds of frame the CPU device draws.
enum FrameKind : int64_t {
  kEveryPassChanged = 0,  // every pass's clear colour nudged below one level: all shaded, the same picture
  kUnchanged = 1,         // the same frame again
  kProgressBar = 2,       // the progress bar one pixel longer (back to its start after 100)
};

void BM_CpuDevice(benchmark::State& state) {
  const float scale = state.range(0) == 1080 ? 1.0f : 2.0f;
  const auto kind = static_cast<FrameKind>(state.range(2));
  BenchScene bench = launcher_frame(scale);
  orvl::wgsl::CpuScene cpu(bench.scene, static_cast<uint32_t>(state.range(1)));
  std::vector<uint8_t> rects = bench.scene.passes[bench.bar_pass].draws[bench.bar_draw].instances;
  cpu.frame();
  uint64_t n = 0;
  for (auto _ : state) {
    ++n;
    if (kind == kProgressBar) {
      RectIn bar = bench.bar;
      bar.rect.w += static_cast<float>(n % 100) * scale;
      std::memcpy(rects.data() + bench.bar_record * sizeof(RectIn), &bar, sizeof bar);
      cpu.set_instances(bench.bar_pass, bench.bar_draw, rects);
    }
    cpu.frame(kind == kEveryPassChanged && n % 2 ? 1e-7 : 0.0);
  }
  // The bar back where it started, so that every kind of frame ends on the same picture.
  cpu.set_instances(bench.bar_pass, bench.bar_draw, bench.scene.passes[bench.bar_pass].draws[bench.bar_draw].instances);
  cpu.frame();
  if (!cpu.errors().empty()) state.SkipWithError(cpu.errors().front().c_str());
  // A digest of the picture, so runs of two builds show at a glance whether they draw the same bytes.
  uint32_t h = 2166136261u;
  for (const uint8_t b : cpu.picture()) h = (h ^ b) * 16777619u;
  char label[32];
  std::snprintf(label, sizeof label, "picture %08x", h);
  state.SetLabel(label);
}
// threads 0 is the device's default: one per processor the process may use, at most 8 (the real
// implementation uses every core too).
BENCHMARK(BM_CpuDevice)
    ->ArgNames({"width", "threads", "frame"})
    ->ArgsProduct({{1080, 2160}, {1, 2, 0}, {kEveryPassChanged, kUnchanged, kProgressBar}})
    ->Unit(benchmark::kMillisecond);

// The real implementation renders the same scene bytes in a node process; its own timer measures the
// frames (submitted and waited for), which is reported here as the iteration time.
void BM_RealWebGpu(benchmark::State& state) {
  const float scale = state.range(0) == 1080 ? 1.0f : 2.0f;
  const std::string file = std::string("/tmp/orvl_bench_gpu_scene_") + std::to_string(state.range(0)) + ".json";
  {
    nlohmann::ordered_json j;
    j["wgsl"] = std::string(orvl::shader::wgsl_source());
    j["scene"] = orvl::wgsl::scene_json(launcher_frame(scale).scene);
    std::ofstream(file) << j.dump();
  }
  const std::string cmd = "cd " + (orvl::testing::source_dir() / "tests" / "wgsl").string() + " && VK_ICD_FILENAMES=/usr/lib/chromium/vk_swiftshader_icd.json "
                          "LD_LIBRARY_PATH=/usr/lib/chromium " + ORVL_NODE + " bench.mjs " + file + " 10";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    char line[256] = {};
    const bool got = p && std::fgets(line, sizeof line, p);
    const int rc = p ? pclose(p) : -1;
    const std::string text(line);
    const auto at = text.find("ms_per_frame\":");
    if (!got || rc != 0 || at == std::string::npos) {
      state.SkipWithError("the node benchmark did not run (npm ci in tests/wgsl?)");
      break;
    }
    state.SetIterationTime(std::stod(text.substr(at + 14)) / 1000.0);
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_RealWebGpu)->ArgName("width")->Arg(1080)->Arg(2160)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
