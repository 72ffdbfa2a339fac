// The CPU device: rasterisation rules, varyings, blending, queue writes, validation through the error
// callback and scopes, requests, device loss, surfaces and the command log. A tiny native module stands
// in for a real shader so these tests depend on nothing above the platform layer.

#include "orvl/platform/webgpu/webgpu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace orvl::wgpu {
namespace {

constexpr const char* kWgsl =
    "@vertex fn vs_px(@location(0) p: vec4<f32>, @location(1) c: vec4<f32>) -> Out { ... }\n"
    "@fragment fn fs_smooth(in: Out) -> @location(0) vec4<f32> { return in.c; }\n"
    "@fragment fn fs_flat(in: Out) -> @location(0) vec4<f32> { return in.f; }\n"
    "@fragment fn fs_flat_run(in: Out) -> @location(0) vec4<f32> { return in.f; }\n"
    "@fragment fn fs_setup(in: Out) -> @location(0) vec4<f32> { return in.f; }\n"
    "@fragment fn fs_setup_flat(in: Out) -> @location(0) vec4<f32> { return in.f; }\n"
    "@fragment fn fs_bits(in: Out) -> @location(0) vec4<f32> { return in.c; }\n"
    "@fragment fn fs_bits_rows(in: Out) -> @location(0) vec4<f32> { return in.c; }\n";

// Positions arrive in pixels of a 16 x 16 target and are turned into clip space.
void vs_px(const VertexInput& in, VertexOutput& out) {
  const Vec4f p = in.location[0];
  out.position = {p.x / 16.0f * 2.0f - 1.0f, 1.0f - p.y / 16.0f * 2.0f, 0.0f, 1.0f};
  out.varying[0] = in.location[1];
  out.varying[1] = in.location[1];
}

SpanWritten fs_smooth(const FragmentSpan& s) {
  for (uint32_t i = 0; i < s.count; ++i) {
    const Vec4f v = s.varying[0], d = s.step[0];
    const float f = static_cast<float>(i);
    s.out[i] = {v.x + d.x * f, v.y + d.y * f, v.z + d.z * f, v.w + d.w * f};
  }
  return {0, s.count};
}

SpanWritten fs_flat(const FragmentSpan& s) {
  for (uint32_t i = 0; i < s.count; ++i) s.out[i] = s.varying[1];
  return {0, s.count};
}

// fs_flat telling the device that its whole span is one colour, as a flat shape's inside is.
SpanWritten fs_flat_run(const FragmentSpan& s) {
  fs_flat(s);
  return {0, s.count, 0, s.count};
}

// fs_flat with a set-up that records the span it was made from; each span handed it counts whether it
// has that span's x, count, step, resources and the bits of the components its entry's prepare_reads
// names, which the device promises.
struct SetupSeen {
  int32_t x;
  uint32_t count;
  std::array<Vec4f, 2> varying, step;
  const Resources* resources;
};
struct SetupCounts {
  int spans = 0, faithful = 0;
};
SetupCounts setup_counts;

bool prepare_seen(const FragmentSpan& s, SpanSetup& setup) {
  new (setup.bytes) SetupSeen{s.x, s.count, {s.varying[0], s.varying[1]}, {s.step[0], s.step[1]}, s.resources};
  return true;
}

template <uint64_t Reads>
SpanWritten fs_setup(const FragmentSpan& s) {
  if (s.setup) {
    const auto& seen = *std::launder(reinterpret_cast<const SetupSeen*>(s.setup->bytes));
    bool same = s.x == seen.x && s.count == seen.count && s.resources == seen.resources &&
                std::memcmp(s.step, seen.step.data(), sizeof seen.step) == 0;
    for (int c = 0; c < 8; ++c)
      if (Reads >> c & 1)
        same = same && std::memcmp(&s.varying[c / 4].x + c % 4, &seen.varying[c / 4].x + c % 4, sizeof(float)) == 0;
    ++setup_counts.spans;
    setup_counts.faithful += same;
  }
  return fs_flat(s);
}

// The low bits of each pixel's interpolated x and y as levels, so that a picture shows every bit of the
// varyings a span starts from.
SpanWritten fs_bits(const FragmentSpan& s) {
  for (uint32_t i = 0; i < s.count; ++i) {
    const float f = static_cast<float>(i);
    const float x = s.varying[0].x + s.step[0].x * f, y = s.varying[0].y + s.step[0].y * f;
    uint32_t bx, by;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&by, &y, 4);
    auto level = [](uint32_t v) { return static_cast<float>(v & 0xFF) / 255.0f; };
    s.out[i] = {level(bx), level(by), level((bx ^ by) >> 8), 1};
  }
  return {0, s.count};
}

// fs_bits taking several rows in one call (NativeFragmentEntry::shades_rows); the widest call it was
// handed, so a test knows the device used them.
uint32_t most_rows_seen = 0;
SpanWritten fs_bits_rows(const FragmentSpan& s) {
  most_rows_seen = std::max(most_rows_seen, s.rows);
  if (s.rows <= 1) return fs_bits(s);
  FragmentSpan one = s;
  one.rows = 1;
  for (uint32_t k = 0; k < s.rows; ++k) {
    one.y = s.y + static_cast<int32_t>(k);
    one.varying = s.varying + std::size_t(k) * s.row_varyings;
    one.out = s.out + std::size_t(k) * s.row_stride;
    s.written[k] = fs_bits(one);
  }
  return s.written[0];
}

const NativeModule& test_module() {
  static const NativeModule m = [] {
    NativeModule t{{{"vs_px", vs_px, {0, 1}, {Interpolation::Perspective, Interpolation::Flat}, {}}},
                   {{"fs_smooth", fs_smooth, 1, {}}, {"fs_flat", fs_flat, 2, {}}, {"fs_flat_run", fs_flat_run, 2, {}}}};
    NativeFragmentEntry both{"fs_setup", fs_setup<0xff>, 2, {}}, flat{"fs_setup_flat", fs_setup<0xf0>, 2, {}};
    both.prepare = flat.prepare = prepare_seen;
    both.prepare_reads = 0xff, flat.prepare_reads = 0xf0;  // slots 0 and 1; slot 1 alone
    t.fragment.push_back(both);
    t.fragment.push_back(flat);
    NativeFragmentEntry bits{"fs_bits", fs_bits, 1, {}}, rows{"fs_bits_rows", fs_bits_rows, 1, {}};
    rows.shades_rows = true;
    t.fragment.push_back(bits);
    t.fragment.push_back(rows);
    return t;
  }();
  return m;
}

struct Vertex {
  float x, y, z, w;
  float r, g, b, a;
};

constexpr BlendState kAdd{{BlendOperation::Add, BlendFactor::One, BlendFactor::One},
                          {BlendOperation::Add, BlendFactor::One, BlendFactor::One}};

// A device with the test module, a pipeline maker and a drawing helper.
struct Rig {
  explicit Rig(uint32_t threads = 1) {
    instance = create_instance({Backends::All, threads, std::nullopt});
    adapter = *instance.request_adapter().get();
    DeviceDescriptor d;
    d.uncaptured_error_callback = [this](const Error& e) { errors.push_back(e.message); };
    device = *adapter.request_device(std::move(d)).get();
    queue = device.queue();
    module = device.create_shader_module({"test", kWgsl, &test_module()});
    layout = device.create_pipeline_layout({"empty", {}});
  }

  RenderPipeline pipeline(const char* fs, std::optional<BlendState> blend, TextureFormat f = TextureFormat::RGBA8Unorm,
                          Flags write_mask = ColorWrite::All) {
    RenderPipelineDescriptor d;
    d.label = std::string("pipe-") + fs;
    d.layout = layout;
    d.vertex = {module, "vs_px", {{32, VertexStepMode::Vertex, {{VertexFormat::Float32x4, 0, 0}, {VertexFormat::Float32x4, 16, 1}}}}};
    d.fragment = FragmentState{module, fs, {{f, blend, write_mask}}};
    return device.create_render_pipeline(d);
  }

  // Vertices are placed on a 16 x 16 grid whatever the target's size, so a larger target shows the same
  // scene magnified.
  Texture target(TextureFormat f = TextureFormat::RGBA8Unorm, uint32_t width = 16, uint32_t height = 16) {
    return device.create_texture({"target", {width, height, 1}, 1, 1, TextureDimension::D2, f,
                                  TextureUsage::RenderAttachment | TextureUsage::CopySrc | TextureUsage::CopyDst, {}});
  }

  Buffer vertices(const std::vector<Vertex>& v) {
    Buffer b = device.create_buffer({"vertices", v.size() * sizeof(Vertex), BufferUsage::Vertex | BufferUsage::CopyDst, false});
    queue.write_buffer(b, 0, {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(Vertex)});
    return b;
  }

  // Draws each vertex list with its own draw call, in order, into a target cleared to `clear` (or as it
  // is, when `load` says so), and reads the target back.
  std::vector<uint8_t> draw(const RenderPipeline& p, const std::vector<std::vector<Vertex>>& draws, Color clear = {},
                            Texture t = {}, LoadOp load = LoadOp::Clear, StoreOp store = StoreOp::Store) {
    if (!t) t = target();
    CommandEncoder enc = device.create_command_encoder({"enc"});
    RenderPassEncoder pass = enc.begin_render_pass({"pass", {{t.create_view(), std::nullopt, load, store, clear}}});
    pass.set_pipeline(p);
    std::vector<Buffer> keep;
    for (const auto& v : draws) {
      keep.push_back(vertices(v));
      pass.set_vertex_buffer(0, keep.back());
      pass.draw(static_cast<uint32_t>(v.size()));
    }
    pass.end();
    queue.submit(enc.finish());
    return t.read_back();
  }

  static int alpha(const std::vector<uint8_t>& px, int x, int y) { return px[4 * (y * 16 + x) + 3]; }

  Instance instance;
  Adapter adapter;
  Device device;
  Queue queue;
  ShaderModule module;
  PipelineLayout layout;
  std::vector<std::string> errors;
};

class Gpu : public ::testing::Test, public Rig {};

std::vector<Vertex> quad(float x0, float y0, float x1, float y1, bool as_quad, float a = 0.25f) {
  const Vertex A{x0, y0, 0, 0, 0, 0, 0, a}, B{x1, y0, 0, 0, 0, 0, 0, a}, C{x1, y1, 0, 0, 0, 0, 0, a},
      D{x0, y1, 0, 0, 0, 0, 0, a};
  if (as_quad) return {A, B, C, A, C, D};  // merged into one rectangle by the device
  return {A, B, C, C, D, A};               // two triangles rasterised on their own
}

TEST_F(Gpu, SharedEdgesCoverEachPixelCentreExactlyOnce) {
  const RenderPipeline add = pipeline("fs_smooth", kAdd);
  for (bool as_quad : {true, false}) {
    // Edges on pixel centres: x from 2.5 to 5.5 covers the centres 2.5, 3.5, 4.5 (left in, right out).
    const auto px = draw(add, {quad(2.5f, 1.5f, 5.5f, 4.5f, as_quad), quad(5.5f, 1.5f, 9.25f, 4.5f, as_quad)});
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 2 && x <= 8 && y >= 1 && y <= 3;
        EXPECT_EQ(alpha(px, x, y), inside ? 64 : 0) << x << "," << y << (as_quad ? " merged" : " triangles");
      }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(Gpu, MergedAndSeparateTrianglesGiveTheSamePixels) {
  const RenderPipeline add = pipeline("fs_smooth", kAdd);
  for (float off : {0.0f, 0.3f, 0.5f, 0.77f}) {
    EXPECT_EQ(draw(add, {quad(1 + off, 2 - off, 11.5f + off, 9 + off, true)}),
              draw(add, {quad(1 + off, 2 - off, 11.5f + off, 9 + off, false)}))
        << off;
  }
}

// A rectangle's spans get its entry's set-up only when the components it reads start each row alike:
// a colour running along y changes slot 0's start from row to row, one running along x does not; a
// triangle's rows start where its edges are, so they never share one.
TEST_F(Gpu, RowsShareTheSetupOnlyWhereTheComponentsItReadsAreAlike) {
  const Vertex a{1, 2, 0, 0, 0.5f, -0.0f, 0.25f, 1}, b{13, 2, 0, 0, 0.5f, -0.0f, 0.25f, 1};
  const Vertex c{13, 14.5f, 0, 0, 0.5f, -0.0f, 0.25f, 1}, d{1, 14.5f, 0, 0, 0.5f, -0.0f, 0.25f, 1};
  auto with = [](Vertex v, float r) { return v.r = r, v; };
  struct Case {
    const char* entry;
    std::vector<Vertex> vertices;
    bool shared;  // spans are handed the setup
  };
  // The first vertex sets the planes' origin: starting at the top left, the -0 in the colour becomes +0
  // before the first pixel; at the bottom right it stays -0 on every row; at the top right it is -0 at
  // the first pixel and +0 on every row once the row's zero is added.
  const Case cases[] = {
      {"fs_setup", {a, b, c, a, c, d}, true},
      {"fs_setup", {c, d, a, c, a, b}, true},
      {"fs_setup", {b, a, d, b, d, c}, true},
      {"fs_setup", {with(a, 0), with(b, 1), with(c, 1), with(a, 0), with(c, 1), with(d, 0)}, true},   // along x
      {"fs_setup", {with(a, 0), with(b, 0), with(c, 1), with(a, 0), with(c, 1), with(d, 1)}, false},  // along y
      {"fs_setup_flat", {with(a, 0), with(b, 0), with(c, 1), with(a, 0), with(c, 1), with(d, 1)}, true},
      {"fs_setup", {a, b, c, c, d, a}, false},  // two triangles
  };
  for (const Case& k : cases) {
    setup_counts = {};
    draw(pipeline(k.entry, std::nullopt), {k.vertices});
    EXPECT_EQ(setup_counts.spans, k.shared ? 12 : 0)
        << k.entry << " from (" << k.vertices[0].x << ", " << k.vertices[0].y << ")";
    EXPECT_EQ(setup_counts.faithful, setup_counts.spans)
        << k.entry << " from (" << k.vertices[0].x << ", " << k.vertices[0].y << ")";
  }
}

// A triangle whose rows inside a tile all cover the same columns (a full-screen one, cut by the tiles and
// the scissor) is handed to an entry that takes several rows in one call as a rectangle's rows are; one
// whose edges cross a tile goes row by row there. Either way each row starts from the varyings the row
// loop gives it, to the bit: the pictures of an entry taking one row at a time and one taking several
// are the same.
TEST_F(Gpu, TrianglesCoveringWholeRowsOfATileShadeAsTheRowLoopDoes) {
  const Vertex a{-4, -4, 0, 0, 0.37f, -0.61f, 0, 1}, b{36, -4, 0, 0, 3.3f, 0.9f, 0, 1}, c{-4, 36, 0, 0, -1.1f, 7.3f, 0, 1};
  const Vertex d{1.3f, 0.7f, 0, 0, 0.2f, 0.4f, 0, 1}, e{15.1f, 5.2f, 0, 0, 1.7f, -0.3f, 0, 1}, f{4.4f, 14.6f, 0, 0, 0.9f, 2.1f, 0, 1};
  const Vertex g{3.3f, 0, 0, 0, 0.1f, 0.2f, 0, 1}, h{40, 0, 0, 0, 0.8f, 0.3f, 0, 1}, i{3.3f, 16, 0, 0, 0.5f, 1.9f, 0, 1};
  struct Case {
    const char* name;
    std::vector<Vertex> triangle;
    std::optional<std::array<uint32_t, 4>> scissor;
    bool several;  // some tile's rows are handed several at a time
  };
  const Case cases[] = {
      {"full_screen", {a, b, c}, std::nullopt, true},
      {"full_screen_scissored", {a, b, c}, std::array<uint32_t, 4>{37, 5, 101, 90}, true},
      {"full_screen_from_another_corner", {c, a, b}, std::array<uint32_t, 4>{0, 70, 160, 30}, true},
      {"crossing_the_tiles", {d, e, f}, std::nullopt, false},
      {"a_straight_left_side", {g, h, i}, std::nullopt, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> pictures[2];
    for (int several = 0; several < 2; ++several) {
      const RenderPipeline p = pipeline(several ? "fs_bits_rows" : "fs_bits", std::nullopt);
      Texture t = target(TextureFormat::RGBA8Unorm, 160, 160);
      CommandEncoder enc = device.create_command_encoder({"enc"});
      RenderPassEncoder pass = enc.begin_render_pass({"pass", {{t.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {}}}});
      pass.set_pipeline(p);
      Buffer vb = vertices(k.triangle);
      pass.set_vertex_buffer(0, vb);
      if (k.scissor) pass.set_scissor_rect((*k.scissor)[0], (*k.scissor)[1], (*k.scissor)[2], (*k.scissor)[3]);
      pass.draw(3);
      pass.end();
      most_rows_seen = 0;
      queue.submit(enc.finish());
      pictures[several] = t.read_back();
      if (several) {
        EXPECT_EQ(most_rows_seen > 1, k.several);
      }
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(Gpu, SmoothVaryingsInterpolateAndFlatOnesComeFromTheFirstVertex) {
  const std::vector<Vertex> tri = {{0, 0, 0, 0, 1, 0, 0, 1}, {16, 0, 0, 0, 0, 1, 0, 1}, {0, 16, 0, 0, 0, 0, 1, 1}};
  const auto smooth = draw(pipeline("fs_smooth", std::nullopt), {tri});
  // At pixel centre (0.5, 0.5) the weights are 1 - 1/16, 1/32, 1/32.
  EXPECT_NEAR(smooth[0], 255 * (1 - 1.0 / 16), 1);
  EXPECT_NEAR(smooth[1], 255 / 32.0, 1);
  const auto flat = draw(pipeline("fs_flat", std::nullopt), {tri});
  for (int i : {0, 4 * 5, 4 * (16 * 7 + 3)}) {
    EXPECT_EQ(flat[i], 255);
    EXPECT_EQ(flat[i + 1], 0);
    EXPECT_EQ(flat[i + 2], 0);
  }
}

TEST_F(Gpu, EveryBlendResultIsStoredAtEightBits) {
  // Ten additions of a quarter of one level: a real 8-bit target rounds each one away.
  std::vector<std::vector<Vertex>> draws(10, quad(0, 0, 16, 16, true, 0.25f / 255));
  const auto px = draw(pipeline("fs_smooth", kAdd), draws);
  EXPECT_EQ(alpha(px, 7, 7), 0);
  // Premultiplied over a cleared colour rounds the same way.
  const auto over = draw(pipeline("fs_smooth", kPremultipliedAlphaBlending), {quad(0, 0, 16, 16, true, 0.5f)},
                         {0.2, 0.4, 0.6, 1.0});
  EXPECT_EQ(over[0], 26);   // 51 * 0.5 = 25.5 -> 26 after the clear colour itself became 51
  EXPECT_EQ(over[3], 255);  // 0.5 + 1 * 0.5
}

TEST_F(Gpu, BgraTargetsStoreBlueFirst) {
  const std::vector<Vertex> full = {{0, 0, 0, 0, 1, 0.5f, 0, 1}, {16, 0, 0, 0, 1, 0.5f, 0, 1}, {16, 16, 0, 0, 1, 0.5f, 0, 1},
                                    {0, 0, 0, 0, 1, 0.5f, 0, 1}, {16, 16, 0, 0, 1, 0.5f, 0, 1}, {0, 16, 0, 0, 1, 0.5f, 0, 1}};
  const auto px = draw(pipeline("fs_flat", std::nullopt, TextureFormat::BGRA8Unorm), {full}, {}, target(TextureFormat::BGRA8Unorm));
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 128);
  EXPECT_EQ(px[2], 255);
}

TEST_F(Gpu, SrgbTargetsStoreEncodedAndTexturesReadDecoded) {
  const auto px = draw(pipeline("fs_smooth", std::nullopt, TextureFormat::RGBA8UnormSrgb), {}, {0.5, 0.3185, 1.0, 0.5},
                       target(TextureFormat::RGBA8UnormSrgb));
  EXPECT_EQ(px[0], 188);  // linear 0.5 is sRGB 0.7354
  EXPECT_EQ(px[1], 153);  // linear 0.3185 is sRGB 0.6
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 128);  // alpha stays linear
  const uint8_t texel[4] = {188, 128, 0, 255};
  const TextureData t{texel, 1, 1, 4, TexelLayout::Rgba8Srgb};
  const Vec4f v = sample_texture(t, {NativeAddress::ClampToEdge, NativeAddress::ClampToEdge, true, true}, 0.5f, 0.5f);
  EXPECT_NEAR(v.x, 0.5f, 0.003f);
  EXPECT_NEAR(v.y, 0.2158f, 0.003f);
  EXPECT_EQ(v.z, 0.0f);
}

// The premultiplied source drawn under the target: a one-channel target's alpha of 1 hides it.
constexpr BlendState kUnder{{BlendOperation::Add, BlendFactor::OneMinusDstAlpha, BlendFactor::One},
                            {BlendOperation::Add, BlendFactor::OneMinusDstAlpha, BlendFactor::One}};

// How each 8-bit format starts a tile (its own texels or the clear colour), blends into it and stores it.
struct FormatCase {
  const char* name;
  TextureFormat format;
  LoadOp load;
  std::optional<BlendState> blend;
  Flags write_mask;
  StoreOp store = StoreOp::Store;
};

class GpuFormats : public Gpu, public ::testing::WithParamInterface<FormatCase> {};

// One flat-coloured quad over a 70 x 16 target whose pixels all differ: its rows cross from the first tile
// into the second and end on an odd count, so the blend loops' whole groups and single pixels both run.
// Every channel lands in the format's own order, a one-channel target reads as (r, 0, 0, 1), the write
// mask keeps the channels it leaves out, and every pixel outside the quad keeps its bytes.
TEST_P(GpuFormats, TilesStartBlendAndStoreInTheFormatsOwnOrder) {
  const FormatCase& c = GetParam();
  constexpr int kW = 70, kH = 16;
  const int texel = c.format == TextureFormat::R8Unorm ? 1 : 4;
  const bool bgra = c.format == TextureFormat::BGRA8Unorm;
  Texture t = target(c.format, kW, kH);
  // What each pixel holds before the pass, as r, g, b, a levels.
  auto before = [&](int x, int y) -> std::array<int, 4> {
    if (c.load == LoadOp::Clear) return {51, 102, texel == 1 ? 0 : 153, texel == 1 ? 255 : 204};  // 0.2 0.4 0.6 0.8
    const int r = (x * 3 + y * 5) & 255;
    if (texel == 1) return {r, 0, 0, 255};
    return {r, (x * 11 + 7) & 255, 200 - y, 40 + x};
  };
  std::vector<uint8_t> start(std::size_t(kW) * kH * texel);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::array<int, 4> v = before(x, y);
      uint8_t* p = &start[std::size_t(texel) * (y * kW + x)];
      for (int k = 0; k < texel; ++k) p[k] = static_cast<uint8_t>(v[bgra && k != 1 && k != 3 ? 2 - k : k]);
    }
  queue.write_texture({t, 0, {0, 0, 0}, TextureAspect::All}, start, {0, uint32_t(kW * texel), kH}, {kW, kH, 1});

  // The quad spans grid x 3.4 .. 15.1 and y 2.2 .. 5.2: pixel centres x 15.5 .. 65.5 (49 in the first
  // tile), y 2.5 .. 4.5.
  const float src[4] = {0.3f, 0.2f, 0.1f, 0.6f};
  auto v = [&](float x, float y) { return Vertex{x, y, 0, 0, src[0], src[1], src[2], src[3]}; };
  Buffer vb = vertices({v(3.4f, 2.2f), v(15.1f, 2.2f), v(15.1f, 5.2f), v(3.4f, 2.2f), v(15.1f, 5.2f), v(3.4f, 5.2f)});
  CommandEncoder enc = device.create_command_encoder({"enc"});
  RenderPassEncoder pass = enc.begin_render_pass({"pass", {{t.create_view(), std::nullopt, c.load, c.store, {0.2, 0.4, 0.6, 0.8}}}});
  pass.set_pipeline(pipeline("fs_flat", c.blend, c.format, c.write_mask));
  pass.set_vertex_buffer(0, vb);
  pass.draw(6);
  pass.end();
  queue.submit(enc.finish());
  const std::vector<uint8_t> px = t.read_back();
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(px.size(), start.size());

  // An 8-bit target keeps the nearest level of each blend result.
  auto level = [](float f) { return static_cast<int>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::array<int, 4> want = before(x, y);
      const bool covered = x >= 15 && x <= 65 && y >= 2 && y <= 4;
      for (int k = 0; k < 4 && covered; ++k) {
        if (!(c.write_mask & (1u << k))) continue;
        const float d = static_cast<float>(before(x, y)[k]) * (1.0f / 255.0f);
        const float dst_alpha = static_cast<float>(before(x, y)[3]) * (1.0f / 255.0f);
        if (!c.blend) want[k] = level(src[k]);
        else if (c.blend->color.src_factor == BlendFactor::OneMinusDstAlpha) want[k] = level(src[k] * (1.0f - dst_alpha) + d);
        else if (c.blend->color.dst_factor == BlendFactor::One) want[k] = level(src[k] + d);
        else want[k] = level(src[k] + d * (1.0f - src[3]));
      }
      const uint8_t* got = &px[std::size_t(texel) * (y * kW + x)];
      for (int k = 0; k < texel; ++k) {
        const int stored = c.store == StoreOp::Discard ? 0 : want[bgra && k != 1 && k != 3 ? 2 - k : k];
        ASSERT_EQ(got[k], stored) << "pixel " << x << "," << y << " byte " << k;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EightBitTargets, GpuFormats,
    ::testing::Values(
        FormatCase{"RgbaLoadedOver", TextureFormat::RGBA8Unorm, LoadOp::Load, kPremultipliedAlphaBlending, ColorWrite::All},
        FormatCase{"BgraLoadedOver", TextureFormat::BGRA8Unorm, LoadOp::Load, kPremultipliedAlphaBlending, ColorWrite::All},
        FormatCase{"RedOnlyLoadedOver", TextureFormat::R8Unorm, LoadOp::Load, kPremultipliedAlphaBlending, ColorWrite::All},
        FormatCase{"BgraLoadedReplaced", TextureFormat::BGRA8Unorm, LoadOp::Load, std::nullopt, ColorWrite::All},
        FormatCase{"BgraClearedReplacedRedAndAlpha", TextureFormat::BGRA8Unorm, LoadOp::Clear, std::nullopt,
                   ColorWrite::Red | ColorWrite::Alpha},
        FormatCase{"RgbaLoadedAddedGreenAndBlue", TextureFormat::RGBA8Unorm, LoadOp::Load, kAdd,
                   ColorWrite::Green | ColorWrite::Blue},
        FormatCase{"BgraClearedOverBlueOnly", TextureFormat::BGRA8Unorm, LoadOp::Clear, kPremultipliedAlphaBlending,
                   ColorWrite::Blue},
        FormatCase{"RedOnlyClearedAdded", TextureFormat::R8Unorm, LoadOp::Clear, kAdd, ColorWrite::All},
        FormatCase{"RedOnlyLoadedUnder", TextureFormat::R8Unorm, LoadOp::Load, kUnder, ColorWrite::All},
        FormatCase{"RedOnlyClearedUnder", TextureFormat::R8Unorm, LoadOp::Clear, kUnder, ColorWrite::All},
        FormatCase{"BgraLoadedUnder", TextureFormat::BGRA8Unorm, LoadOp::Load, kUnder, ColorWrite::All},
        FormatCase{"RgbaDiscarded", TextureFormat::RGBA8Unorm, LoadOp::Load, kPremultipliedAlphaBlending, ColorWrite::All,
                   StoreOp::Discard}),
    [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

// A run the shader reports as one colour is blended as one: the pixels equal those of the same colour
// blended pixel by pixel, whether the colour is opaque, translucent or fully transparent.
TEST_F(Gpu, ARunOfOneColourBlendsAsItsPixelsWouldOneByOne) {
  constexpr int kW = 70, kH = 16;
  std::vector<uint8_t> start(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
  const RenderPipeline by_pixel = pipeline("fs_flat", kPremultipliedAlphaBlending);
  const RenderPipeline as_run = pipeline("fs_flat_run", kPremultipliedAlphaBlending);
  auto draw_over = [&](const RenderPipeline& p, const Vec4f& c) {
    Texture t = target(TextureFormat::RGBA8Unorm, kW, kH);
    queue.write_texture({t, 0, {0, 0, 0}, TextureAspect::All}, start, {0, kW * 4, kH}, {kW, kH, 1});
    // Rows from pixel 15 into the second tile: 49 pixels in the first, 2 in the second.
    auto v = [&](float x, float y) { return Vertex{x, y, 0, 0, c.x, c.y, c.z, c.w}; };
    Buffer vb = vertices({v(3.4f, 2.2f), v(15.1f, 2.2f), v(15.1f, 9.2f), v(3.4f, 2.2f), v(15.1f, 9.2f), v(3.4f, 9.2f)});
    CommandEncoder enc = device.create_command_encoder({"enc"});
    RenderPassEncoder pass = enc.begin_render_pass({"pass", {{t.create_view(), std::nullopt, LoadOp::Load, StoreOp::Store, {}}}});
    pass.set_pipeline(p);
    pass.set_vertex_buffer(0, vb);
    pass.draw(6);
    pass.end();
    queue.submit(enc.finish());
    return t.read_back();
  };
  // The next three have alpha 0: one adds its colour to the target, the zeros of either sign leave it.
  // The last two are opaque with channels an 8-bit target clamps (NaN stored as 0), which an opaque
  // run's fill converts apart from the blend loops.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vec4f c : {Vec4f{0.3f, 0.2f, 0.1f, 1.0f}, Vec4f{0.3f, 0.2f, 0.1f, 0.6f}, Vec4f{0.05f, 0.5f, 0.25f, 0.5f},
                        Vec4f{0.2f, 0.0f, 0.05f, 0.0f}, Vec4f{0.0f, 0.0f, 0.0f, 0.0f}, Vec4f{-0.0f, -0.0f, -0.0f, -0.0f},
                        Vec4f{nan, 2.0f, -0.5f, 1.0f}, Vec4f{-0.0f, inf, 1.0000001f, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " " << c.w);
    const std::vector<uint8_t> want = draw_over(by_pixel, c);
    EXPECT_EQ(draw_over(as_run, c), want);
    const bool zeros = c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f;
    EXPECT_EQ(want == start, zeros) << "only a colour of zeros leaves the target as it was";
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The tiles of a clearing pass that no prim reaches hold the clear colour in the format's own order on
// every row (zeros when the pass discards), whatever the target held before; the one tile the quad
// touches keeps the colour beside it.
TEST_F(Gpu, TilesNoPrimReachesStoreTheClearColourOnEveryRow) {
  struct Case {
    const char* name;
    TextureFormat format;
    StoreOp store;
  };
  const Case cases[] = {{"Rgba", TextureFormat::RGBA8Unorm, StoreOp::Store},
                        {"Bgra", TextureFormat::BGRA8Unorm, StoreOp::Store},
                        {"RedOnly", TextureFormat::R8Unorm, StoreOp::Store},
                        {"RgbaDiscarded", TextureFormat::RGBA8Unorm, StoreOp::Discard},
                        {"RedOnlyDiscarded", TextureFormat::R8Unorm, StoreOp::Discard}};
  // Three tiles by two, the last column and row of tiles narrower and shorter than a whole one.
  constexpr int kW = 140, kH = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int texel = c.format == TextureFormat::R8Unorm ? 1 : 4;
    Texture t = target(c.format, kW, kH);
    std::vector<uint8_t> start(std::size_t(kW) * kH * texel);
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    queue.write_texture({t, 0, {0, 0, 0}, TextureAspect::All}, start, {0, uint32_t(kW * texel), kH}, {kW, kH, 1});
    // Grid 0.5 .. 2 is pixels 4.4 .. 17.5 across and 2.2 .. 8.75 down: inside the first tile.
    auto v = [](float x, float y) { return Vertex{x, y, 0, 0, 0.3f, 0.2f, 0.1f, 0.6f}; };
    const std::vector<uint8_t> px =
        draw(pipeline("fs_flat", kPremultipliedAlphaBlending, c.format),
             {{v(0.5f, 0.5f), v(2, 0.5f), v(2, 2), v(0.5f, 0.5f), v(2, 2), v(0.5f, 2)}}, {0.2, 0.4, 0.6, 0.8}, t,
             LoadOp::Clear, c.store);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(px.size(), start.size());
    const std::array<int, 4> rgba{51, 102, 153, 204}, bgra{153, 102, 51, 204};
    const std::array<int, 4>& clear = c.format == TextureFormat::BGRA8Unorm ? bgra : rgba;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (x < 20 && y < 10) continue;  // the quad and its edges
        for (int k = 0; k < texel; ++k)
          ASSERT_EQ(px[std::size_t(texel) * (y * kW + x) + k], c.store == StoreOp::Discard ? 0 : clear[k])
              << "pixel " << x << "," << y << " byte " << k;
      }
  }
}

// Shader outputs outside [0, 1], infinite or NaN are stored as an 8-bit target keeps them: clamped into
// [0, 1] (NaN as 0) after the blend, whichever loop blends them.
TEST_F(Gpu, OutOfRangeAndNonFiniteOutputsStoreClamped) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e7f, -3e7f, 2.0f, 1.5f, 1.0000001f, -0.2f, -0.001f, 0.0f, 0.5f};
  const Color clear{0.2, 0.4, 0.6, 0.8};
  auto level = [](float v) { return v > 0.0f ? (v < 1.0f ? static_cast<int>(v * 255.0f + 0.5f) : 255) : 0; };
  for (const std::optional<BlendState>& blend : {std::optional<BlendState>{}, std::optional<BlendState>{kPremultipliedAlphaBlending}}) {
    const RenderPipeline p = pipeline("fs_flat", blend);
    for (const float v : values) {
      for (const float alpha : {0.25f, v}) {
        SCOPED_TRACE(testing::Message() << v << " alpha " << alpha << (blend ? " over" : " replaced"));
        // Seven pixels per row: whole lane groups and one left over.
        const Vertex a{0, 0, 0, 0, v, -v, v, alpha}, b{7, 0, 0, 0, v, -v, v, alpha}, c{7, 16, 0, 0, v, -v, v, alpha},
            e{0, 16, 0, 0, v, -v, v, alpha};
        const std::vector<uint8_t> px = draw(p, {{a, b, c, a, c, e}}, clear);
        const float src[4] = {v, -v, v, alpha};
        const float dst[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 204 / 255.0f};
        for (int k = 0; k < 4; ++k) {
          const float out = blend ? src[k] + dst[k] * (1.0f - src[3]) : src[k];
          for (int x : {0, 5, 6}) ASSERT_EQ(px[4 * (3 * 16 + x) + k], level(out)) << "pixel " << x << " channel " << k;
          ASSERT_EQ(px[4 * (3 * 16 + 7) + k], level(dst[k])) << "beside the quad, channel " << k;
        }
      }
    }
  }
}

TEST(GpuSampling, FiltersAndAddressModes) {
  // Four R8 texels 0, 100, 200, 40 in a row.
  const uint8_t row[4] = {0, 100, 200, 40};
  const TextureData t{row, 4, 1, 4, TexelLayout::R8};
  const SamplerData linear{NativeAddress::ClampToEdge, NativeAddress::ClampToEdge, true, true};
  const SamplerData nearest{NativeAddress::ClampToEdge, NativeAddress::ClampToEdge, false, false};
  const SamplerData repeat{NativeAddress::Repeat, NativeAddress::ClampToEdge, false, false};
  const SamplerData mirror{NativeAddress::MirrorRepeat, NativeAddress::ClampToEdge, false, false};
  struct Case {
    const SamplerData* s;
    float u;
    float want;  // in texel units of 0..255
  };
  const Case cases[] = {
      {&linear, 0.125f, 0},      // the centre of texel 0
      {&linear, 0.25f, 50},      // halfway between texels 0 and 1
      {&linear, 0.5f, 150},      // halfway between texels 1 and 2
      {&linear, -3.0f, 0},       // clamped to the first texel
      {&linear, 7.0f, 40},       // clamped to the last texel
      {&nearest, 0.3f, 100},     // texel 1
      {&nearest, 0.999f, 40},    // texel 3
      {&repeat, 1.3f, 100},      // wraps to 0.3
      {&repeat, -0.2f, 40},      // wraps to 0.8, texel 3
      {&mirror, 1.2f, 40},       // mirrored: 1.2 -> texel 4 reflected = 3
      {&mirror, -0.1f, 0},       // mirrored: texel -1 reflected = 0
      {&linear, std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    const Vec4f v = sample_texture(t, *c.s, c.u, 0.5f);
    EXPECT_NEAR(v.x * 255.0f, c.want, 0.01f) << c.u;
    EXPECT_EQ(v.w, 1.0f);
  }
}

TEST_F(Gpu, TextureWritesLandInTheirSubRectangleWithAnyRowPitch) {
  Texture t = device.create_texture({"t", {5, 4, 1}, 1, 1, TextureDimension::D2, TextureFormat::RGBA8Unorm,
                                     TextureUsage::CopyDst | TextureUsage::TextureBinding, {}});
  // Two rows of three texels with 7 bytes of padding per row, after an offset of 3.
  std::vector<uint8_t> data(3 + 19 + 12, 0);
  for (int row = 0; row < 2; ++row)
    for (int b = 0; b < 12; ++b) data[3 + row * 19 + b] = static_cast<uint8_t>(1 + row * 12 + b);
  queue.write_texture({t, 0, {1, 2, 0}, TextureAspect::All}, data, {3, 19, 2}, {3, 2, 1});
  ASSERT_TRUE(errors.empty()) << errors.front();
  const auto px = t.read_back();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c) {
        const bool in = x >= 1 && x <= 3 && y >= 2;
        const int want = in ? 1 + (y - 2) * 12 + (x - 1) * 4 + c : 0;
        EXPECT_EQ(px[4 * (y * 5 + x) + c], want) << x << "," << y;
      }
}

struct ErrorCase {
  const char* name;
  std::function<void(Rig&)> act;
  const char* message;  // a part of the message
};

class GpuErrors : public Gpu, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(GpuErrors, ReachTheUncapturedErrorCallbackOnce) {
  GetParam().act(*this);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(GetParam().message), std::string::npos) << errors[0];
}

Texture small(Rig& g) {
  return g.device.create_texture({"small", {4, 4, 1}, 1, 1, TextureDimension::D2, TextureFormat::RGBA8Unorm,
                                  TextureUsage::CopyDst | TextureUsage::TextureBinding, {}});
}

INSTANTIATE_TEST_SUITE_P(
    Table, GpuErrors,
    ::testing::Values(
        ErrorCase{"texture_above_the_limit",
                  [](Rig& g) {
                    Texture tex = g.device.create_texture({"huge", {8193, 16, 1}, 1, 1, TextureDimension::D2,
                                                         TextureFormat::RGBA8Unorm, TextureUsage::TextureBinding, {}});
                    EXPECT_FALSE(tex.valid());
                  },
                  "max_texture_dimension_2d 8192"},
        ErrorCase{"zero_sized_texture",
                  [](Rig& g) {
                    g.device.create_texture({"none", {0, 16, 1}, 1, 1, TextureDimension::D2, TextureFormat::R8Unorm,
                                             TextureUsage::TextureBinding, {}});
                  },
                  "zero side"},
        ErrorCase{"texture_write_outside",
                  [](Rig& g) {
                    std::vector<uint8_t> d(64);
                    g.queue.write_texture({small(g), 0, {2, 0, 0}, TextureAspect::All}, d, {0, 16, 4}, {3, 1, 1});
                  },
                  "lies outside"},
        ErrorCase{"texture_write_short_data",
                  [](Rig& g) {
                    std::vector<uint8_t> d(20);
                    g.queue.write_texture({small(g), 0, {0, 0, 0}, TextureAspect::All}, d, {0, 16, 2}, {4, 2, 1});
                  },
                  "needed"},
        ErrorCase{"texture_write_pitch_below_row",
                  [](Rig& g) {
                    std::vector<uint8_t> d(64);
                    g.queue.write_texture({small(g), 0, {0, 0, 0}, TextureAspect::All}, d, {0, 12, 2}, {4, 2, 1});
                  },
                  "bytes_per_row"},
        ErrorCase{"misaligned_buffer_write",
                  [](Rig& g) {
                    Buffer b = g.device.create_buffer({"b", 16, BufferUsage::CopyDst | BufferUsage::Uniform, false});
                    const uint8_t d[4] = {};
                    g.queue.write_buffer(b, 2, d);
                  },
                  "multiples of 4"},
        ErrorCase{"pipeline_reads_a_missing_location",
                  [](Rig& g) {
                    RenderPipelineDescriptor d;
                    d.label = "broken";
                    d.layout = g.layout;
                    d.vertex = {g.module, "vs_px", {{32, VertexStepMode::Vertex, {{VertexFormat::Float32x4, 0, 0}}}}};
                    d.fragment = FragmentState{g.module, "fs_smooth", {{TextureFormat::RGBA8Unorm, std::nullopt, ColorWrite::All}}};
                    EXPECT_FALSE(g.device.create_render_pipeline(d).valid());
                  },
                  "location 1"},
        ErrorCase{"unknown_entry_point",
                  [](Rig& g) {
                    RenderPipelineDescriptor d;
                    d.layout = g.layout;
                    d.vertex = {g.module, "vs_nothing", {}};
                    d.fragment = FragmentState{g.module, "fs_smooth", {{TextureFormat::RGBA8Unorm, std::nullopt, ColorWrite::All}}};
                    g.device.create_render_pipeline(d);
                  },
                  "vs_nothing"},
        ErrorCase{"draw_beyond_the_vertex_buffer",
                  [](Rig& g) {
                    RenderPipeline p = g.pipeline("fs_smooth", std::nullopt);
                    Texture tex = g.target();
                    Buffer b = g.vertices(quad(0, 0, 4, 4, true));
                    CommandEncoder enc = g.device.create_command_encoder();
                    RenderPassEncoder pass = enc.begin_render_pass({"p", {{tex.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {}}}});
                    pass.set_pipeline(p);
                    pass.set_vertex_buffer(0, b);
                    pass.draw(7);
                    pass.end();
                    CommandBuffer cb = enc.finish();
                    EXPECT_FALSE(cb.valid());
                  },
                  "needed"},
        ErrorCase{"submit_of_an_invalid_command_buffer",
                  [](Rig& g) {
                    g.queue.submit(CommandBuffer{});
                  },
                  "invalid"},
        ErrorCase{"pipeline_and_attachment_formats_differ",
                  [](Rig& g) {
                    RenderPipeline p = g.pipeline("fs_smooth", std::nullopt, TextureFormat::BGRA8Unorm);
                    Texture tex = g.target();
                    Buffer b = g.vertices(quad(0, 0, 4, 4, true));
                    CommandEncoder enc = g.device.create_command_encoder();
                    RenderPassEncoder pass = enc.begin_render_pass({"p", {{tex.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {}}}});
                    pass.set_pipeline(p);
                    pass.set_vertex_buffer(0, b);
                    pass.draw(6);
                    pass.end();
                    enc.finish();
                  },
                  "attachment"},
        ErrorCase{"scissor_reaching_outside_the_attachment",
                  [](Rig& g) {
                    Texture tex = g.target();
                    CommandEncoder enc = g.device.create_command_encoder();
                    RenderPassEncoder pass = enc.begin_render_pass({"p", {{tex.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {}}}});
                    pass.set_scissor_rect(8, 0, 9, 16);
                    pass.end();
                    EXPECT_FALSE(enc.finish().valid());
                  },
                  "outside the 16x16 attachment"}),
    [](const auto& p) { return std::string(p.param.name); });

// A scissor rectangle holds for the draws recorded after it; pixels outside keep the clear colour. Each
// case draws the whole target with scissors set as listed (none: the whole attachment).
TEST_F(Gpu, ScissorRectanglesLimitTheDrawsAfterThem) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::array<uint32_t, 4>>> scissors;  // one per draw of the whole target
    std::vector<std::array<int, 4>> drawn;                          // rectangles that must be drawn (x0, y0, x1, y1)
  };
  const Case cases[] = {
      {"one", {std::array<uint32_t, 4>{3, 5, 6, 4}}, {{3, 5, 9, 9}}},
      {"whole_target", {std::array<uint32_t, 4>{0, 0, 16, 16}}, {{0, 0, 16, 16}}},
      {"empty", {std::array<uint32_t, 4>{4, 4, 0, 7}}, {}},
      {"two_in_turn", {std::array<uint32_t, 4>{0, 0, 2, 2}, std::array<uint32_t, 4>{10, 12, 6, 4}}, {{0, 0, 2, 2}, {10, 12, 16, 16}}},
      {"kept_for_later_draws", {std::array<uint32_t, 4>{1, 1, 3, 3}, std::nullopt}, {{1, 1, 4, 4}}},
  };
  const RenderPipeline p = pipeline("fs_flat", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture t = target();
    CommandEncoder enc = device.create_command_encoder({"enc"});
    RenderPassEncoder pass = enc.begin_render_pass({"pass", {{t.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {}}}});
    pass.set_pipeline(p);
    Buffer b = vertices(quad(0, 0, 16, 16, true, 1));
    pass.set_vertex_buffer(0, b);
    for (const auto& s : c.scissors) {
      if (s) pass.set_scissor_rect((*s)[0], (*s)[1], (*s)[2], (*s)[3]);
      pass.draw(6);
    }
    pass.end();
    queue.submit(enc.finish());
    const std::vector<uint8_t> px = t.read_back();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        bool inside = false;
        for (const auto& r : c.drawn) inside = inside || (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]);
        EXPECT_EQ(alpha(px, x, y), inside ? 255 : 0) << x << "," << y;
      }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(Gpu, ErrorScopesCatchWhatTheCallbackWouldGet) {
  device.push_error_scope(ErrorFilter::Validation);
  device.create_texture({"huge", {9000, 9000, 1}, 1, 1, TextureDimension::D2, TextureFormat::RGBA8Unorm,
                         TextureUsage::TextureBinding, {}});
  device.create_texture({"huge2", {9000, 1, 1}, 1, 1, TextureDimension::D2, TextureFormat::RGBA8Unorm,
                         TextureUsage::TextureBinding, {}});
  const auto e = device.pop_error_scope();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->type, ErrorType::Validation);
  EXPECT_NE(e->message.find("\"huge\""), std::string::npos);  // the first error is the one kept
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(device.pop_error_scope().has_value());
  EXPECT_EQ(errors.size(), 1u);  // popping an empty stack is itself an error
}

TEST(GpuRequests, AdaptersAndDevicesCanBeRefused) {
  EXPECT_FALSE(create_instance({Backends::None, 1, std::nullopt}).request_adapter().get().has_value());
  Adapter a = *create_instance().request_adapter({PowerPreference::HighPerformance, false, nullptr}).get();
  EXPECT_EQ(a.limits().max_texture_dimension_2d, 8192u);
  DeviceDescriptor more;
  more.required_limits = Limits{};
  more.required_limits->max_texture_dimension_2d = 16384;
  EXPECT_FALSE(a.request_device(more).get().has_value());
  DeviceDescriptor feature;
  feature.required_features = {"timestamp-query"};
  EXPECT_FALSE(a.request_device(feature).get().has_value());
  auto d = a.request_device({}).get();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->limits().max_texture_dimension_2d, 8192u);
  EXPECT_EQ(d->limits().max_bind_groups, 4u);
}

TEST_F(Gpu, LosingTheDeviceCallsBackOnceAndSilencesErrors) {
  std::vector<std::pair<DeviceLostReason, std::string>> lost;
  device.set_device_lost_callback([&](DeviceLostReason r, std::string_view m) { lost.emplace_back(r, std::string(m)); });
  device.simulate_loss("driver reset");
  device.destroy();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].first, DeviceLostReason::Unknown);
  EXPECT_EQ(lost[0].second, "driver reset");
  EXPECT_EQ(device_lost_reason_name(DeviceLostReason::Destroyed), "Destroyed");
  EXPECT_TRUE(device.is_lost());
  EXPECT_FALSE(device.create_texture({"x", {99999, 1, 1}, 1, 1, TextureDimension::D2, TextureFormat::R8Unorm,
                                      TextureUsage::TextureBinding, {}})
                   .valid());
  EXPECT_TRUE(errors.empty());
}

TEST_F(Gpu, DestroyReportsDestroyed) {
  DeviceLostReason reason = DeviceLostReason::Unknown;
  device.set_device_lost_callback([&](DeviceLostReason r, std::string_view) { reason = r; });
  device.destroy();
  EXPECT_EQ(reason, DeviceLostReason::Destroyed);
}

TEST_F(Gpu, SurfacesOfferWhatTheyAreToldAndReportEveryOutcome) {
  OffscreenSurfaceDescriptor od;
  od.formats = {TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm};
  Surface s = *instance.create_surface(od);
  const SurfaceCapabilities caps = s.get_capabilities(adapter);
  EXPECT_EQ(caps.formats, od.formats);
  EXPECT_EQ(s.get_current_texture().status, SurfaceStatus::Validation);  // not configured yet
  SurfaceConfiguration cfg;
  cfg.format = TextureFormat::RGBA8Unorm;  // not offered
  cfg.width = 32, cfg.height = 16;
  s.configure(device, cfg);
  EXPECT_EQ(errors.size(), 1u);
  cfg.format = TextureFormat::BGRA8Unorm;
  s.configure(device, cfg);
  EXPECT_EQ(errors.size(), 1u);
  for (SurfaceStatus st : {SurfaceStatus::Success, SurfaceStatus::Suboptimal, SurfaceStatus::Timeout, SurfaceStatus::Occluded,
                           SurfaceStatus::Outdated, SurfaceStatus::Lost, SurfaceStatus::Validation}) {
    s.force_next_status(st);
    const SurfaceTexture t = s.get_current_texture();
    EXPECT_EQ(t.status, st);
    const bool delivers = st == SurfaceStatus::Success || st == SurfaceStatus::Suboptimal;
    EXPECT_EQ(static_cast<bool>(t.texture), delivers);
    if (delivers) {
      EXPECT_EQ(t.texture.width(), 32u);
      EXPECT_EQ(t.texture.format(), TextureFormat::BGRA8Unorm);
      s.present();
    }
  }
  EXPECT_EQ(s.present_count(), 2u);
  s.present();  // nothing acquired
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(Gpu, PresenterSurfacesHandOverEachFrame) {
  std::vector<uint8_t> shown;
  uint32_t w = 0;
  PresenterSurfaceDescriptor pd;
  pd.present = [&](std::span<const uint8_t> px, uint32_t width, uint32_t, TextureFormat, RowRange) {
    shown.assign(px.begin(), px.end());
    w = width;
  };
  pd.formats = {TextureFormat::RGBA8Unorm};
  Surface s = *instance.create_surface(pd);
  SurfaceConfiguration cfg;
  cfg.format = TextureFormat::RGBA8Unorm;
  cfg.width = 16, cfg.height = 16;
  s.configure(device, cfg);
  SurfaceTexture frame = s.get_current_texture();
  ASSERT_EQ(frame.status, SurfaceStatus::Success);
  draw(pipeline("fs_smooth", std::nullopt), {quad(0, 0, 16, 16, true, 1.0f)}, {}, frame.texture);
  s.present();
  EXPECT_EQ(w, 16u);
  ASSERT_EQ(shown.size(), 16u * 16 * 4);
  EXPECT_EQ(shown[3], 255);
}

// The presenter is handed only frames that differ from the one before, with the rows that changed; after
// invalidate_presented (the window lost its picture) the whole frame again.
TEST_F(Gpu, PresenterSurfacesHandOverOnlyChangedRows) {
  std::vector<RowRange> handed;
  PresenterSurfaceDescriptor pd;
  pd.present = [&](std::span<const uint8_t>, uint32_t, uint32_t, TextureFormat, RowRange changed) {
    handed.push_back(changed);
  };
  pd.formats = {TextureFormat::RGBA8Unorm};
  Surface s = *instance.create_surface(pd);
  SurfaceConfiguration cfg;
  cfg.format = TextureFormat::RGBA8Unorm;
  cfg.width = 16, cfg.height = 16;
  s.configure(device, cfg);
  const RenderPipeline p = pipeline("fs_flat", std::nullopt);
  auto frame = [&](std::vector<std::vector<Vertex>> draws) {
    SurfaceTexture f = s.get_current_texture();
    draw(p, draws, {0, 0, 0, 1}, f.texture);
    s.present();
  };
  struct Step {
    std::vector<std::vector<Vertex>> draws;
    bool invalidate;
    std::vector<RowRange> expected;  // what the presenter receives for this frame
  };
  const std::vector<Step> steps = {
      {{quad(0, 0, 16, 4, true)}, false, {{0, 16}}},  // the first frame: everything
      {{quad(0, 0, 16, 4, true)}, false, {}},         // the same picture: nothing
      {{quad(0, 0, 16, 4, true), quad(2, 9, 5, 11, true)}, false, {{9, 2}}},
      {{quad(0, 0, 16, 4, true), quad(2, 9, 5, 11, true)}, true, {{0, 16}}},
      {{quad(0, 0, 16, 4, true)}, false, {{9, 2}}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    handed.clear();
    if (steps[i].invalidate) s.invalidate_presented();
    frame(steps[i].draws);
    ASSERT_EQ(handed.size(), steps[i].expected.size());
    for (size_t k = 0; k < handed.size(); ++k) {
      EXPECT_EQ(handed[k].first, steps[i].expected[k].first);
      EXPECT_EQ(handed[k].count, steps[i].expected[k].count);
    }
  }
}

// A frame whose passes were all reused is handed over and compared not at all, around the whole ring of
// surface textures; anything else that changes a texture (a pass that really drew, one more pass over
// it, a reconfigure) or what the window shows (lost) still reaches the presenter with the rows it changed.
TEST_F(Gpu, AReusedFrameIsNeitherHandedOverNorCompared) {
  std::vector<RowRange> handed;
  PresenterSurfaceDescriptor pd;
  bool lost = false;
  pd.present = [&](std::span<const uint8_t>, uint32_t, uint32_t, TextureFormat, RowRange changed) {
    handed.push_back(changed);
  };
  pd.take_lost = [&] { return std::exchange(lost, false); };
  pd.formats = {TextureFormat::RGBA8Unorm};
  Surface s = *instance.create_surface(pd);
  SurfaceConfiguration cfg;
  cfg.format = TextureFormat::RGBA8Unorm;
  cfg.width = 16, cfg.height = 16;
  cfg.desired_maximum_frame_latency = 2;  // a ring of three textures
  s.configure(device, cfg);
  device.set_command_log(true);
  const RenderPipeline p = pipeline("fs_flat", std::nullopt);
  const std::vector<std::vector<Vertex>> base = {quad(0, 0, 16, 4, true)};
  std::vector<std::vector<Vertex>> dot = base;
  dot.push_back(quad(7, 12, 8, 13, true));  // one pixel on row 12
  enum class Then { Nothing, DrawPixel, Reconfigure, LoseWindow };
  struct Step {
    const std::vector<std::vector<Vertex>>* draws;
    Then then;  // done to the frame's texture or the surface after drawing, before the present
    std::vector<RowRange> handed;
    bool compared;  // whether the present compared rows at all
  };
  const std::vector<Step> steps = {
      {&base, Then::Nothing, {{0, 16}}, false},  // nothing shown yet: everything, nothing to compare with
      // The ring's other two textures draw the same picture anew: compared, equal, not handed over.
      {&base, Then::Nothing, {}, true},
      {&base, Then::Nothing, {}, true},
      // Around the ring again, every pass reused.
      {&base, Then::Nothing, {}, false},
      {&base, Then::Nothing, {}, false},
      {&base, Then::Nothing, {}, false},
      {&dot, Then::Nothing, {{12, 1}}, true},
      {&dot, Then::Nothing, {}, true},
      {&dot, Then::Nothing, {}, true},
      {&dot, Then::Nothing, {}, false},
      {&dot, Then::DrawPixel, {{8, 1}}, true},  // a reused pass, then a pass loading it that draws a pixel
      {&dot, Then::Nothing, {{8, 1}}, true},     // a reused pass into a texture that never had that pixel
      {&dot, Then::LoseWindow, {{0, 16}}, false},
      {&dot, Then::Reconfigure, {{0, 16}}, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    handed.clear();
    SurfaceTexture f = s.get_current_texture();
    ASSERT_EQ(f.status, SurfaceStatus::Success);
    draw(p, *steps[i].draws, {0, 0, 0, 1}, f.texture);
    switch (steps[i].then) {
      case Then::Nothing: break;
      case Then::DrawPixel: draw(p, {quad(5, 8, 6, 9, true)}, {}, f.texture, LoadOp::Load); break;
      case Then::Reconfigure:
        s.configure(device, cfg);
        f = s.get_current_texture();
        draw(p, *steps[i].draws, {0, 0, 0, 1}, f.texture);
        break;
      case Then::LoseWindow: lost = true; break;
    }
    device.take_command_log();
    s.present();
    uint32_t compared = UINT32_MAX;
    for (const LogEntry& e : device.take_command_log())
      if (const auto* present = std::get_if<LogPresent>(&e)) compared = present->compared_rows;
    EXPECT_EQ(compared != 0, steps[i].compared) << compared;
    ASSERT_EQ(handed.size(), steps[i].handed.size());
    for (std::size_t k = 0; k < handed.size(); ++k) {
      EXPECT_EQ(handed[k].first, steps[i].handed[k].first);
      EXPECT_EQ(handed[k].count, steps[i].handed[k].count);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// The window is known to show the last presented frame only from that present on, until anything says
// otherwise: a configure, invalidate_presented, the presenter's lost news, or a pass drawing into it.
TEST_F(Gpu, ASurfaceKnowsWhileItsWindowStillShowsTheLastPresent) {
  int handed = 0;
  bool lost = false;
  PresenterSurfaceDescriptor pd;
  pd.present = [&](std::span<const uint8_t>, uint32_t, uint32_t, TextureFormat, RowRange) { ++handed; };
  pd.take_lost = [&] { return std::exchange(lost, false); };
  pd.formats = {TextureFormat::RGBA8Unorm};
  Surface s = *instance.create_surface(pd);
  EXPECT_FALSE(s.still_shows_last_present());  // not configured
  SurfaceConfiguration cfg;
  cfg.format = TextureFormat::RGBA8Unorm;
  cfg.width = 16, cfg.height = 16;
  s.configure(device, cfg);
  EXPECT_FALSE(s.still_shows_last_present());  // nothing presented yet
  const RenderPipeline p = pipeline("fs_flat", std::nullopt);
  const std::vector<std::vector<Vertex>> picture = {quad(0, 0, 16, 4, true)};
  auto show = [&] {
    SurfaceTexture f = s.get_current_texture();
    draw(p, picture, {0, 0, 0, 1}, f.texture);
    s.present();
  };
  enum class Then { Nothing, Lose, Invalidate, DrawIntoIt, Configure, AcquireOnly };
  struct Step {
    Then then;
    bool shows;
  };
  const Step steps[] = {
      {Then::Nothing, true},     {Then::AcquireOnly, true}, {Then::Lose, false},      {Then::Invalidate, false},
      {Then::DrawIntoIt, false}, {Then::Configure, false},  {Then::Nothing, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    show();
    switch (steps[i].then) {
      case Then::Nothing: break;
      case Then::AcquireOnly: (void)s.get_current_texture(); break;
      case Then::Lose: lost = true; break;
      case Then::Invalidate: s.invalidate_presented(); break;
      case Then::DrawIntoIt:
        draw(p, {quad(5, 8, 6, 9, true)}, {}, s.last_presented(), LoadOp::Load);
        break;
      case Then::Configure: s.configure(device, cfg); break;
    }
    EXPECT_EQ(s.still_shows_last_present(), steps[i].shows);
    EXPECT_EQ(s.still_shows_last_present(), steps[i].shows);  // asking again changes nothing
  }
  // The lost news taken by asking still reaches the next present: the whole frame is handed over.
  lost = true;
  EXPECT_FALSE(s.still_shows_last_present());
  handed = 0;
  show();
  EXPECT_EQ(handed, 1);
  EXPECT_TRUE(errors.empty());
}

// A pass whose inputs equal those that made its target's picture is logged as reused and shades nothing;
// any change to what it reads (a draw, the clear colour, the target's picture) shades it again.
TEST_F(Gpu, APassRepeatingWhatItsTargetHoldsIsReused) {
  device.set_command_log(true);
  const RenderPipeline p = pipeline("fs_flat", std::nullopt);
  Texture t = target();
  const auto a = std::vector<std::vector<Vertex>>{quad(0, 0, 8, 8, true)};
  const auto b = std::vector<std::vector<Vertex>>{quad(4, 4, 12, 12, true)};
  struct Step {
    const std::vector<std::vector<Vertex>>* draws;
    Color clear;
    bool reused;
  };
  const Step steps[] = {
      {&a, {0, 0, 0, 1}, false}, {&a, {0, 0, 0, 1}, true}, {&b, {0, 0, 0, 1}, false},
      {&a, {0, 0, 0, 1}, false}, {&a, {0, 0, 1, 1}, false}, {&a, {0, 0, 1, 1}, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    device.take_command_log();
    const std::vector<uint8_t> pixels = draw(p, *steps[i].draws, steps[i].clear, t);
    bool reused = false;
    for (const LogEntry& e : device.take_command_log())
      if (const auto* begin = std::get_if<LogBeginPass>(&e)) reused = begin->reused;
    EXPECT_EQ(reused, steps[i].reused);
    EXPECT_EQ(pixels, draw(p, *steps[i].draws, steps[i].clear)) << "a fresh target shows the same picture";
  }
}

TEST_F(Gpu, TheCommandLogShowsPassesAndDraws) {
  device.set_command_log(true);
  draw(pipeline("fs_smooth", std::nullopt), {quad(0, 0, 4, 4, true)}, {0.5, 0, 0, 1});
  const auto log = device.take_command_log();
  std::vector<std::string> kinds;
  for (const LogEntry& e : log) {
    if (const auto* b = std::get_if<LogBeginPass>(&e)) {
      kinds.push_back("begin " + b->label + " " + b->target);
      EXPECT_EQ(b->clear_value.r, 0.5);
    } else if (const auto* d = std::get_if<LogDraw>(&e)) {
      kinds.push_back("draw " + d->pipeline + " " + std::to_string(d->vertex_count) + "x" + std::to_string(d->instance_count));
      EXPECT_EQ(d->vertex_buffers, std::vector<std::string>{"vertices"});
    } else if (std::holds_alternative<LogEndPass>(e)) {
      kinds.push_back("end");
    } else if (const auto* w = std::get_if<LogWriteBuffer>(&e)) {
      kinds.push_back("write " + w->buffer);
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"write vertices", "begin pass target", "draw pipe-fs_smooth 6x1", "end"}));
}

// The target spans 5 x 4 tiles of 64 pixels, the last row and column partial, so the workers shade tiles
// of their own while the caller shades others; the picture equals the one thread's bit for bit.
TEST(GpuThreads, ThreadsChangeNothingInThePicture) {
  constexpr uint32_t kW = 300, kH = 230;
  std::vector<std::vector<Vertex>> draws;
  for (int i = 0; i < 40; ++i) {
    const float o = static_cast<float>(i) * 0.37f;
    draws.push_back(quad(o, o * 0.5f, 16 - o * 0.2f, 16 - o * 0.3f, i % 2 == 0, 0.1f));
  }
  Rig four(4), one(1);
  const std::vector<uint8_t> threaded = four.draw(four.pipeline("fs_smooth", kPremultipliedAlphaBlending), draws,
                                                  {0.1, 0.2, 0.3, 1}, four.target(TextureFormat::RGBA8Unorm, kW, kH));
  const std::vector<uint8_t> single = one.draw(one.pipeline("fs_smooth", kPremultipliedAlphaBlending), draws,
                                               {0.1, 0.2, 0.3, 1}, one.target(TextureFormat::RGBA8Unorm, kW, kH));
  ASSERT_EQ(single.size(), std::size_t{kW} * kH * 4);
  EXPECT_EQ(threaded, single);
  // the quads pile up towards the middle, so the corner tiles and the middle ones differ
  auto blue_at = [&](uint32_t x, uint32_t y) { return single[4 * (std::size_t{y} * kW + x) + 2]; };
  EXPECT_NE(blue_at(2, 2), blue_at(kW / 2, kH / 2));
  EXPECT_NE(blue_at(kW - 3, 2), blue_at(kW / 2, kH / 2));
}

// Every tile is shaded exactly once, whether the tiles are fewer than the threads or many more: a quad
// added over the whole loaded target would show twice over in a tile shaded twice, and not at all in
// one left out.
TEST(GpuThreads, EachTileIsShadedOnceWhateverTheTilesAndThreads) {
  struct Case {
    uint32_t threads, width, height;  // tiles: 1, 3 (fewer than 8 threads), 20 (5 x 4, partial edges)
  };
  for (const Case c : {Case{2, 64, 64}, Case{3, 130, 64}, Case{8, 130, 64}, Case{3, 300, 230}, Case{8, 300, 230}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.width << " x " << c.height);
    auto picture = [&](uint32_t threads) {
      Rig rig(threads);
      const Texture t = rig.target(TextureFormat::RGBA8Unorm, c.width, c.height);
      rig.draw(rig.pipeline("fs_smooth", kAdd), {}, {0.1, 0.2, 0.3, 0.1}, t);
      return rig.draw(rig.pipeline("fs_smooth", kAdd), {quad(0, 0, 16, 16, true)}, {}, t, LoadOp::Load);
    };
    const std::vector<uint8_t> px = picture(c.threads);
    ASSERT_EQ(px.size(), std::size_t{c.width} * c.height * 4);
    // 0.1 and 0.25 added once: level 90, where twice would be 154 and never 26
    for (std::size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i + 3], 90) << "pixel " << i / 4;
    EXPECT_EQ(px, picture(1));
  }
}

// The pool's workers stay awake a short while after a pass and sleep after a longer pause; a wake-up
// lost on either way, or a worker running indices of a job already withdrawn, would hang here or spoil
// a picture. Each frame is many small passes back to back, their clear colours changing so that every
// tile is shaded again.
TEST(GpuThreads, PassesBackToBackAndAfterAPauseDrawAsOneThreadDoes) {
  constexpr uint32_t kW = 200, kH = 150;  // 4 x 3 tiles
  std::vector<std::vector<Vertex>> draws;
  for (int i = 0; i < 6; ++i) {
    const float o = static_cast<float>(i) * 1.3f;
    draws.push_back(quad(o, o * 0.7f, 16 - o * 0.4f, 16 - o * 0.5f, i % 2 == 0, 0.3f));
  }
  auto frames = [&](uint32_t threads, std::chrono::milliseconds pause) {
    Rig rig(threads);
    const RenderPipeline p = rig.pipeline("fs_smooth", kPremultipliedAlphaBlending);
    const Texture t = rig.target(TextureFormat::RGBA8Unorm, kW, kH);
    std::vector<std::vector<uint8_t>> out;
    for (int f = 0; f < 12; ++f) {
      for (int k = 0; k < 8; ++k) rig.draw(p, draws, {0.1 + 0.05 * ((f + k) % 3), 0.2, 0.3, 1}, t);
      out.push_back(t.read_back());
      std::this_thread::sleep_for(pause);
    }
    return out;  // the device goes while its workers may still be awake
  };
  const auto single = frames(1, std::chrono::milliseconds(0));
  for (const auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(3)}) {
    SCOPED_TRACE(pause.count());
    EXPECT_EQ(frames(4, pause), single);
  }
}

}  // namespace
}  // namespace orvl::wgpu
