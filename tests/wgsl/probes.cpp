// Writes the probe scenes for the real-WebGPU check: every scene's textures, targets, passes and
// instance bytes, and the pixels the CPU device draws from the very same bytes. The node script
// renders each scene again with a real implementation and compares.
//
// Usage: orvl_wgsl_probes OUTPUT.json

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene.hpp"
#include "orvl_gpu/draw/instances.hpp"
#include "orvl_gpu/shader/shader.hpp"

namespace {

using namespace orvl;
namespace wg = orvl::wgpu;

// Float pi for the angle and sweep arguments below.
constexpr float kPi = std::numbers::pi_v<float>;

using Probe = orvl::wgsl::Scene;
using ProbeDraw = orvl::wgsl::SceneDraw;
using orvl::wgsl::records;

using orvl::wgsl::rect;

// Builds a rounded rectangle whose fill runs from a to b. grad packs the fill code, an angle or
// time, an intensity and a zero. As the fills probe's comment lists, code 1 is linear, 2 radial
// and 3 the wave field.
RectIn gradient(Rect r, Rgba a, Rgba b, float code, float angle_or_time, float intensity = 0, float radius = 0) {
  RectIn in = rect(r, a, radius);
  in.fill2 = b;
  in.grad = {code, angle_or_time, intensity, 0};
  return in;
}

// A segment stores both end points in the first vector and 0 in the second vector's second slot,
// where arc stores 1. Equal end points give a dot.
PathIn segment(Point a, Point b, float width, Rgba c) { return {{a.x, a.y, b.x, b.y}, {width, 0, 0, 0}, c, kNoClip}; }
// An arc stores centre and radius first, then width, 1, the start angle and the signed sweep in
// radians.
PathIn arc(Point c, float r, float start, float sweep, float width, Rgba col) {
  return {{c.x, c.y, r, 0}, {width, 1, start, sweep}, col, kNoClip};
}

// Makes a w by h RGBA test image. Red rises left to right and green top to bottom, while blue and
// alpha vary with position and seed, so misplaced or misfiltered samples show as wrong colours.
std::vector<uint8_t> pattern_rgba(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> px(std::size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = px.data() + 4 * (std::size_t(y) * w + x);
      // max(1, w - 1) avoids dividing by zero for a one-pixel width; for w = 16, x = 15 gives 255.
      p[0] = static_cast<uint8_t>((x * 255) / std::max(1u, w - 1));
      p[1] = static_cast<uint8_t>((y * 255) / std::max(1u, h - 1));
      p[2] = static_cast<uint8_t>(((x + y + seed) * 37) & 255);
      // The % 96 keeps alpha between 160 and 255, so no texel is fully transparent.
      p[3] = static_cast<uint8_t>(255 - ((x * 7 + y * 13 + seed) % 96));
    }
  return px;
}

// Each Probe names its targets with sizes, optional textures and an icon atlas, then passes that
// each clear one target and run draws. A draw lists the pipeline, the instance bytes from records,
// the instance count, a count of 6 or 3, and the name of the texture it samples, with empty
// meaning none.
std::vector<Probe> make_probes() {
  std::vector<Probe> probes;
  const Rgba white{1, 1, 1, 1};

  {  // rounded rectangles: radius clamp, border band, shadow, bounds edges, blending
    Probe p{"rects", {}, {{"out", 96, 64}}, {}, {}};
    // Going by the stadium, border-only and soft-shadow entries, rect takes after the colour a
    // corner radius, a border width, a border colour and a shadow size. The later rects sit at
    // fractional positions.
    std::vector<RectIn> r = {
        rect({0, 0, 96, 64}, {0.10f, 0.12f, 0.16f, 1}),
        rect({8, 8, 40, 16}, {0.9f, 0.3f, 0.2f, 1}, 100),                               // stadium
        rect({52, 6, 36, 24}, {0, 0, 0, 0}, 6, 2, {0.2f, 0.8f, 1, 1}),                  // border only
        rect({14, 34, 30, 20}, {0, 0, 0, 0.8f}, 4, 0, {}, 12),                          // soft shadow
        rect({10.25f, 32.5f, 30, 20}, {0.95f, 0.95f, 0.9f, 0.85f}, 5, 1.5f, {0, 0, 0, 0.5f}),
        rect({50.5f, 36.25f, 37.5f, 19.75f}, {0.3f, 0.9f, 0.4f, 0.6f}, 3),
    };
    RectIn clipped = rect({50, 34, 44, 28}, {1, 1, 0, 0.5f}, 8);
    clipped.bounds = {60.5f, 40, 80.5f, 55.5f};  // centres on the bounds edges are drawn
    r.push_back(clipped);
    RectIn empty_clip = rect({0, 0, 96, 64}, white);
    // A bounds rectangle whose minimum (50, 50) lies past its maximum (40, 40) is empty, so this
    // full-target white rect must draw nothing.
    empty_clip.bounds = {50, 50, 40, 40};
    r.push_back(empty_clip);
    p.passes.push_back({"out", {0, 0, 0, 0}, {{"orvel-rect-pipeline", records(r), uint32_t(r.size()), 6, ""}}});
    probes.push_back(p);
  }
  {  // fills: linear at three angles, radial, the wave field with and without intensity
    Probe p{"fills", {}, {{"out", 128, 64}}, {}, {}};
    const Rgba a{0.9f, 0.2f, 0.1f, 1}, b{0.1f, 0.3f, 0.95f, 0.6f};
    // Each fill is 40 by 28 in a 3-by-2 grid. The third linear fill also has radius 6, and the two
    // wave fills differ in intensity, 1 against 0.
    std::vector<RectIn> r = {
        gradient({2, 2, 40, 28}, a, b, 1, 0),
        gradient({44, 2, 40, 28}, a, b, 1, kPi / 2),
        gradient({86, 2, 40, 28}, a, b, 1, 0.7f, 0, 6),
        gradient({2, 34, 40, 28}, a, b, 2, 0),
        gradient({44, 34, 40, 28}, {0.05f, 0.08f, 0.12f, 1}, {}, 3, 12.5f, 1.0f, 4),
        gradient({86, 34, 40, 28}, {0.05f, 0.08f, 0.12f, 1}, {}, 3, 3.0f, 0.0f),
    };
    p.passes.push_back({"out", {0, 0, 0, 1}, {{"orvel-rect-pipeline", records(r), uint32_t(r.size()), 6, ""}}});
    probes.push_back(p);
  }
  {  // a wide wave field: long phases, as on the hero banner
    Probe p{"wave", {}, {{"out", 256, 40}}, {}, {}};
    // The second, translucent wave overlaps the first, so wave output is also checked under
    // blending.
    std::vector<RectIn> r = {gradient({2, 2, 252, 36}, {0.05f, 0.08f, 0.12f, 1}, {}, 3, 12.5f, 1.0f, 8),
                             gradient({40, 10, 60, 20}, {0.2f, 0.1f, 0.3f, 0.7f}, {}, 3, 1.5f, 0.6f, 4)};
    p.passes.push_back({"out", {0, 0, 0, 1}, {{"orvel-rect-pipeline", records(r), uint32_t(r.size()), 6, ""}}});
    probes.push_back(p);
  }
  {  // strokes and arcs
    Probe p{"paths", {}, {{"out", 96, 96}}, {}, {}};
    const Rgba c{1, 0.8f, 0.2f, 0.9f}, d{0.3f, 0.7f, 1, 1};
    std::vector<PathIn> s = {
        segment({6, 6}, {40, 20}, 3, c),
        segment({6, 30}, {40, 30}, 1, d),
        segment({20, 44}, {20, 44}, 9, c),          // a dot
        segment({30, 50}, {10, 80}, 5.5f, d),
        arc({70, 24}, 16, 0, 2 * kPi, 2, c),          // full ring
        arc({70, 24}, 9, 1, -6.2831855f, 1.5f, d),    // full ring the other way
        arc({30, 70}, 14, 0, kPi / 2, 4, c),          // quarter toward +y, round caps
        arc({70, 70}, 14, kPi, -kPi * 0.75f, 3, d),   // negative sweep
        arc({70, 70}, 6, 0.5f, 0, 4, c),              // zero sweep: the caps only
    };
    // The stroke spans x 44 to 92, but its bounds allow 50.5 to 80.5, so both ends are cut at
    // half-pixel edges.
    PathIn clipped = segment({44, 88}, {92, 88}, 6, white);
    clipped.bounds = {50.5f, 80, 80.5f, 96};
    s.push_back(clipped);
    p.passes.push_back({"out", {0.05, 0.05, 0.1, 1}, {{"orvel-path-pipeline", records(s), uint32_t(s.size()), 6, ""}}});
    probes.push_back(p);
  }
  {  // icons: atlas alpha times tint, rotation, sub-rectangles, clip
    Probe p{"icons", {}, {{"out", 80, 48}}, {}, {}};
    p.icon_w = 16, p.icon_h = 16;
    // The icon atlas is set through icon_w, icon_h and icon_atlas rather than p.textures, so the
    // draw below names no texture.
    p.icon_atlas = pattern_rgba(16, 16, 3);
    // Each IconIn is a destination rect (x, y, w, h), a UV rectangle in 0 to 1, an RGBA tint, a
    // vector whose first slot the rotated entry sets to 0.3, and clip bounds.
    std::vector<IconIn> q = {
        {{4, 4, 16, 16}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, kNoClip},
        {{24, 4, 32, 32}, {0, 0, 0.5f, 0.5f}, {0.2f, 0.9f, 0.4f, 0.5f}, {}, kNoClip},
        {{58, 8, 16, 16}, {0.25f, 0.25f, 0.75f, 0.75f}, {1, 0.5f, 0, 1}, {0.3f, 0, 0, 0}, kNoClip},  // rotated
    };
    // The clip spans 8.5 to 18.5 by 28.5 to 40 inside the icon's 4 to 24 by 24 to 44, so all four
    // sides are cut.
    IconIn clipped{{4, 24, 20, 20}, {0, 0, 1, 1}, {1, 1, 1, 0.8f}, {}, {8.5f, 28.5f, 18.5f, 40}};
    q.push_back(clipped);
    p.passes.push_back({"out", {0, 0, 0, 1}, {{"orvel-icon-pipeline", records(q), uint32_t(q.size()), 6, ""}}});
    probes.push_back(p);
  }
  {  // glyphs from a one-byte atlas
    Probe p{"glyphs", {}, {{"out", 64, 32}}, {}, {}};
    // A texel is 255 where bit 2 of x XOR y is set, and x times 8 wrapped to a byte otherwise. For
    // example, (1, 0) gives 8 and (4, 0) gives 255.
    std::vector<uint8_t> atlas(32 * 32);
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) atlas[y * 32 + x] = static_cast<uint8_t>(((x ^ y) & 4) ? 255 : (x * 8) & 255);
    atlas[0] = 0;
    // R8Unorm holds one byte per texel, so the atlas is 32 * 32 = 1024 bytes.
    p.textures.push_back({"glyph-atlas", 32, 32, wg::TextureFormat::R8Unorm, atlas});
    // A UV span of 1/64 on the 32-texel atlas is half a texel, so the fourth glyph samples only
    // around texel (0, 0), which is zero.
    std::vector<IconIn> q = {
        {{2, 2, 8, 12}, {0, 0, 0.25f, 0.375f}, {1, 1, 1, 1}, {}, kNoClip},
        {{12, 2, 16, 16}, {0.5f, 0.5f, 1, 1}, {0.9f, 0.8f, 0.2f, 0.75f}, {}, kNoClip},
        {{30, 4, 30, 24}, {0, 0, 1, 1}, {0.4f, 0.7f, 1, 1}, {}, kNoClip},
        {{2, 20, 4, 4}, {0, 0, 1.0f / 64, 1.0f / 64}, {1, 1, 1, 1}, {}, kNoClip},  // over the zero texel
    };
    p.passes.push_back({"out", {0.1, 0.1, 0.1, 1}, {{"orvel-glyph-pipeline", records(q), uint32_t(q.size()), 6, "glyph-atlas"}}});
    probes.push_back(p);
  }
  {  // images: rounded corners, tint, sub-rectangle, magnified with linear filtering
    Probe p{"images", {}, {{"out", 96, 48}}, {}, {}};
    // The 8x6 picture drawn 40x30 is magnified five times in each direction, which exercises
    // linear filtering.
    p.textures.push_back({"picture", 8, 6, wg::TextureFormat::RGBA8Unorm, pattern_rgba(8, 6, 11)});
    ProbeDraw a{"orvel-image-pipeline", records(std::vector<IconIn>{{{2, 2, 40, 30}, {0, 0, 1, 1}, {1, 1, 1, 1}, {8, 0, 0, 0}, kNoClip}}), 1, 6, "picture"};
    ProbeDraw b{"orvel-image-pipeline", records(std::vector<IconIn>{{{46, 4, 44, 40}, {0.25f, 0.1f, 0.8f, 0.9f}, {0.8f, 1, 0.6f, 0.7f}, {100, 0, 0, 0}, kNoClip}}), 1, 6, "picture"};
    ProbeDraw c{"orvel-image-pipeline", records(std::vector<IconIn>{{{4, 34, 30, 12}, {0, 0, 1, 1}, {1, 1, 1, 1}, {2, 0, 0, 0}, {10.5f, 30, 24.5f, 44.5f}}}), 1, 6, "picture"};
    p.passes.push_back({"out", {0.2, 0.2, 0.25, 1}, {a, b, c}});
    probes.push_back(p);
  }
  {  // the backdrop blur chain: scene, two downsamples, one upsample, main pass with blit and blur windows
    // Targets halve twice, from 64x48 to 32x24 to 16x12, and the upsample returns to 32x24 before
    // the main pass reads it.
    Probe p{"blur", {}, {{"scene", 64, 48}, {"half", 32, 24}, {"quarter", 16, 12}, {"result", 32, 24}, {"out", 64, 48}}, {}, {}};
    std::vector<RectIn> scene = {
        rect({0, 0, 64, 48}, {0.1f, 0.1f, 0.15f, 1}),
        rect({4, 4, 24, 18}, {0.95f, 0.3f, 0.2f, 1}, 4),
        rect({30, 10, 28, 30}, {0.2f, 0.8f, 0.4f, 1}, 10),
        gradient({8, 26, 40, 18}, {1, 1, 0, 1}, {0, 0.2f, 1, 1}, 1, 0.4f),
    };
    std::vector<RectIn> windows = {rect({10, 8, 44, 30}, {1, 1, 1, 0.9f}, 8), rect({2, 30, 20, 16}, {1, 1, 1, 0.5f}, 3)};
    std::vector<RectIn> top = {rect({16, 14, 32, 18}, {1, 1, 1, 0.15f}, 6, 1, {1, 1, 1, 0.4f})};
    p.passes.push_back({"scene", {0, 0, 0, 1}, {{"orvel-rect-pipeline", records(scene), uint32_t(scene.size()), 6, ""}}});
    // Each blur pass samples the previous pass's target, so the passes must stay in this order.
    p.passes.push_back({"half", {0, 0, 0, 1}, {{"orvel-blur-down", {}, 1, 3, "scene"}}});
    p.passes.push_back({"quarter", {0, 0, 0, 1}, {{"orvel-blur-down", {}, 1, 3, "half"}}});
    p.passes.push_back({"result", {0, 0, 0, 1}, {{"orvel-blur-up", {}, 1, 3, "quarter"}}});
    // The main pass copies the scene, draws the blurred result through the two window rects, then
    // puts a translucent bordered rect on top.
    p.passes.push_back({"out", {0, 0, 0, 1},
                        {{"orvel-blit", {}, 1, 3, "scene"},
                         {"orvel-blur-window", records(windows), uint32_t(windows.size()), 6, "result"},
                         {"orvel-rect-pipeline", records(top), 1, 6, ""}}});
    probes.push_back(p);

    // The same chain cut to scissor rectangles, as the renderer cuts it to what the windows see: two
    // rectangles in turn, one reaching the edge, and the top rect cut too.
    Probe cut = p;
    cut.name = "blur-scissored";
    auto scissored = [](ProbeDraw d, std::array<uint32_t, 4> r) {
      d.scissor = r;
      return d;
    };
    // Passes 1 to 3 each get two scissored copies of their single draw, the second with height 10
    // - i, which gives 9, 8 and 7. On the 16x12 quarter target both rectangles end at x = 16, and
    // the first also ends at y = 12.
    for (std::size_t i = 1; i <= 3; ++i) {
      const ProbeDraw full = cut.passes[i].draws[0];
      cut.passes[i].draws = {scissored(full, {2, 3, 14, 9}), scissored(full, {10, 2, 6, 10 - uint32_t(i)})};
    }
    // draws[2] is the top rect; its scissor {20, 16, 44, 9} ends at x = 64, the out target's right
    // edge.
    cut.passes[4].draws[2] = scissored(cut.passes[4].draws[2], {20, 16, 44, 9});
    probes.push_back(cut);
  }
  return probes;
}

// Renders the probe on the CPU device and returns its pixels. Any device error exits the whole
// program with status 1, before any output file is opened.
std::vector<uint8_t> run_cpu(const Probe& probe) {
  orvl::wgsl::CpuScene cpu(probe, 2);
  cpu.frame();
  if (!cpu.errors().empty()) {
    std::fprintf(stderr, "probe %s: CPU device error: %s\n", probe.name.c_str(), cpu.errors().front().c_str());
    std::exit(1);
  }
  return cpu.picture();
}

}  // namespace

int main(int argc, char** argv) {
  // --help prints the usage and exits 0; a wrong argument count prints it and exits 2.
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::printf("usage: orvl_wgsl_probes OUTPUT.json\n"
                "Writes the probe scenes and the CPU device's pixels for the real-WebGPU comparison.\n");
    return argc == 2 ? 0 : 2;
  }
  // ordered_json keeps insertion order, so "wgsl" precedes "probes" in the file.
  nlohmann::ordered_json out;
  // The shader source travels with the scenes, so the script renders them with the same WGSL text.
  out["wgsl"] = std::string(orvl::shader::wgsl_source());
  out["probes"] = nlohmann::ordered_json::array();
  for (const Probe& p : make_probes()) {
    nlohmann::ordered_json j = orvl::wgsl::scene_json(p);
    // "expected" holds the CPU pixels in base64, for the script to compare with the real render.
    j["expected"] = orvl::wgsl::base64(run_cpu(p));
    out["probes"].push_back(j);
  }
  std::ofstream f(argv[1], std::ios::binary);
  f << out.dump();
  // The stream state after writing decides the exit status, so a path that cannot be opened gives
  // 1.
  return f ? 0 : 1;
}
