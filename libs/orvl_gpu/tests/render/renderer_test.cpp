/*
 * Tests for the renderer on the offscreen CPU device. They cover how it is set up (surface format,
 * object labels, sizes), image uploads, acquisition outcomes and error lines, and the passes it
 * records with and without blur windows. They also cover instance buffer growth, the glyph atlas,
 * frames left as shown when nothing changed, pass reuse, and draws with non-finite geometry. Most
 * tests build a Renderer with make_renderer, fill a DrawList with push_* calls and render through
 * the fixture's draw, which returns only that frame's command log split into passes. Assertions
 * then check pipeline, target and bind-group labels, or compare read-back pixels with a fresh
 * renderer given the same state. The text engine and blank icon atlas are fixture state that each
 * test starts anew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render_fixture.hpp"

namespace orvl {
namespace {

using namespace orvl::test;
using wgpu::TextureFormat;

// Fixture shared by every test here: a text engine made with system fonts off, and an icon atlas
// of the right size whose pixels are all zero.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { text_ = new_text_engine({.system_fonts = false}); }

  // Turns the command log on, then throws away whatever it already held, such as init work or an
  // earlier frame. The returned FrameLog therefore holds only the commands of this one frame, with
  // its draws grouped under the pass that began before them.
  FrameLog draw(Renderer& r, const DrawList& list, Rgba clear = {0.1f, 0.1f, 0.1f, 1}) {
    r.device.set_command_log(true);
    (void)r.device.take_command_log();
    // Every caller expects Drawn. That includes frames equal to the last, which the tests below
    // show count as Drawn while logging no pass at all.
    EXPECT_EQ(render_frame(r, list, text_, clear), FrameOutcome::Drawn);
    return split_log(r.device.take_command_log());
  }

  // Reassigned per case in the test that evicts layouts, because eviction advances its frame
  // counter.
  TextEngine text_;
  IconAtlas atlas_ = blank_icon_atlas();
};

// Each case offers formats in order, and the renderer takes the first one that is not sRGB. If
// every offered format is sRGB, it takes the first. For example, {BGRA8UnormSrgb, BGRA8Unorm}
// yields BGRA8Unorm, while {RGBA8UnormSrgb, BGRA8UnormSrgb} yields RGBA8UnormSrgb.
TEST_F(RendererTest, SurfaceFormatPrefersTheFirstLinearFormat) {
  struct Case {
    std::vector<TextureFormat> offered;
    TextureFormat expect;
  };
  const Case cases[] = {
      {{TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm}, TextureFormat::BGRA8Unorm},
      {{TextureFormat::RGBA8UnormSrgb, TextureFormat::BGRA8UnormSrgb}, TextureFormat::RGBA8UnormSrgb},
      {{TextureFormat::RGBA8Unorm, TextureFormat::BGRA8Unorm}, TextureFormat::RGBA8Unorm},
  };
  for (const Case& c : cases) {
    // A new renderer per case, since the offered formats are fixed when make_renderer creates the
    // offscreen surface.
    Renderer r = make_renderer(16, 16, atlas_, c.offered);
    EXPECT_EQ(r.config.format, c.expect);
    // ASSERT rather than EXPECT, because the next line dereferences the optional configuration.
    ASSERT_TRUE(r.surface->configuration().has_value());
    EXPECT_EQ(r.surface->configuration()->format, c.expect);
    // Present mode and frame latency are the same whichever format was picked.
    EXPECT_EQ(r.config.present_mode, wgpu::PresentMode::Fifo);
    EXPECT_EQ(r.config.desired_maximum_frame_latency, 2u);
  }
}

// Every object the renderer makes is usable and named for the GPU's own tools: a label beginning "orvel-",
// no two alike, so a capture or a validation message says which object it means.
TEST_F(RendererTest, EveryObjectIsValidAndNamedApart) {
  // Sets every 997th byte to a value from 1 to 251, never zero, so that the read-back comparison
  // below cannot pass against an empty texture.
  IconAtlas atlas = blank_icon_atlas();
  for (std::size_t i = 0; i < atlas.pixels.size(); i += 997) atlas.pixels[i] = static_cast<uint8_t>(i % 251 + 1);
  Renderer r = make_renderer(32, 32, atlas);
  EXPECT_TRUE(r.shader.valid());
  EXPECT_TRUE(r.bind_group.valid());
  // The device and glyph atlas labels join the pipeline and buffer labels in one list, which is
  // checked for the prefix and for uniqueness as a whole.
  std::vector<std::string> labels = {r.device.label(), r.glyph_texture.texture.label()};
  for (const wgpu::RenderPipeline* p : {&r.pipelines.rect, &r.pipelines.path, &r.pipelines.icon, &r.pipelines.image,
                                        &r.pipelines.blit, &r.pipelines.blur_down, &r.pipelines.blur_up,
                                        &r.pipelines.blur_window, &r.pipelines.glyph}) {
    EXPECT_TRUE(p->valid()) << p->label();
    labels.push_back(p->label());
  }
  // Every instance buffer starts with a nonzero capacity, and its GPU buffer is at least that
  // large.
  for (const InstanceBuffer* b : {&r.rects, &r.icons, &r.images, &r.paths, &r.blurs, &r.glyphs}) {
    EXPECT_GT(b->capacity, 0u);
    EXPECT_GE(b->buffer.size(), b->capacity);
    labels.push_back(b->buffer.label());
  }
  for (const std::string& label : labels) EXPECT_TRUE(label.starts_with("orvel-")) << label;
  // After sorting, equal labels sit side by side, so adjacent_find returns end exactly when no two
  // labels are equal.
  std::ranges::sort(labels);
  EXPECT_EQ(std::ranges::adjacent_find(labels), labels.end()) << "two objects share a label";

  // The icon texture holds the atlas it was given, as it was given.
  EXPECT_EQ(r.icon_texture.width(), atlas.width);
  EXPECT_EQ(r.icon_texture.height(), atlas.height);
  EXPECT_EQ(r.icon_texture.format(), TextureFormat::RGBA8Unorm);
  EXPECT_EQ(r.icon_texture.read_back(), atlas.pixels);
  EXPECT_EQ(r.glyph_texture.texture.format(), TextureFormat::R8Unorm);
  // Blur targets are not made at init. The blur tests below show they appear with the first frame
  // that has a blur window.
  EXPECT_FALSE(r.blur_targets.has_value());
  EXPECT_TRUE(r.uploaded.empty());
}

// A 0 by 0 client area is raised to 1 by 1, both in the renderer's config and in the surface's
// configuration.
TEST_F(RendererTest, ZeroClientAreaConfiguresOneByOne) {
  Renderer r = make_renderer(0, 0, atlas_);
  EXPECT_EQ(r.config.width, 1u);
  EXPECT_EQ(r.config.height, 1u);
  EXPECT_EQ(r.surface->configuration()->width, 1u);
}

// A resize with either side zero changes neither side: 800 by 0 keeps width 100, and 0 by 600
// keeps height 80. Only a resize with both sides nonzero is applied.
TEST_F(RendererTest, ResizeIgnoresAZeroSide) {
  Renderer r = make_renderer(100, 80, atlas_);
  resize_surface(r, 800, 0);
  EXPECT_EQ(r.config.width, 100u);
  EXPECT_EQ(r.surface->configuration()->width, 100u);
  resize_surface(r, 0, 600);
  EXPECT_EQ(r.config.height, 80u);
  resize_surface(r, 800, 600);
  EXPECT_EQ(r.config.width, 800u);
  EXPECT_EQ(r.config.height, 600u);
  EXPECT_EQ(r.surface->configuration()->width, 800u);
  EXPECT_EQ(r.surface->configuration()->height, 600u);
}

// Handles count from 0 in upload order. Each upload gets its own texture, even for identical
// pixels.
TEST_F(RendererTest, UploadsAppendAndRefuseUnusablePictures) {
  Renderer r = make_renderer(16, 16, atlas_);
  const image::Rgba8Image pixel{1, 1, {10, 20, 30, 40}};
  const std::optional<ImageHandle> a = upload_image(r, pixel);
  const std::optional<ImageHandle> b = upload_image(r, pixel);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->index, 0u);
  EXPECT_EQ(b->index, 1u);
  EXPECT_EQ(a->width, 1u);
  ASSERT_EQ(r.uploaded.size(), 2u);
  EXPECT_FALSE(r.uploaded[0].texture == r.uploaded[1].texture);
  EXPECT_EQ(r.uploaded[0].texture.label(), "orvel-image");
  EXPECT_EQ(r.uploaded[0].texture.read_back(), pixel.pixels);

  // The largest allowed side comes from the device's limits, so the refused case sits exactly one
  // past it.
  const uint32_t limit = r.device.limits().max_texture_dimension_2d;
  // Zero width, zero height, a side one past the limit, and a 2 by 2 image with 15 bytes where 4
  // bytes per pixel needs 16.
  const image::Rgba8Image refused[] = {
      {0, 4, {}},
      {4, 0, {}},
      {limit + 1, 1, std::vector<uint8_t>((std::size_t{limit} + 1) * 4)},
      {2, 2, std::vector<uint8_t>(15)},  // pixels do not match the size
  };
  testing::internal::CaptureStderr();
  // Streaming the width names the failing case in the test output.
  for (const image::Rgba8Image& img : refused) EXPECT_FALSE(upload_image(r, img).has_value()) << img.width;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no texture was attempted, so no GPU error
  // Refused uploads leave the uploaded list as it was.
  EXPECT_EQ(r.uploaded.size(), 2u);
  // The side limit itself is fine.
  EXPECT_TRUE(upload_image(r, {limit, 1, std::vector<uint8_t>(std::size_t{limit} * 4)}).has_value());
}

// Every forced acquisition status and the outcome render_frame must give for it. Only Drawn
// presents.
TEST_F(RendererTest, AcquisitionOutcomes) {
  using S = wgpu::SurfaceStatus;
  const std::pair<S, FrameOutcome> cases[] = {
      {S::Success, FrameOutcome::Drawn},      {S::Suboptimal, FrameOutcome::Drawn},
      {S::Timeout, FrameOutcome::Skipped},    {S::Occluded, FrameOutcome::Skipped},
      {S::Outdated, FrameOutcome::Reconfigure}, {S::Lost, FrameOutcome::Reconfigure},
      {S::Validation, FrameOutcome::Reconfigure},
  };
  Renderer r = make_renderer(8, 8, atlas_);
  const DrawList list = new_draw_list();
  for (const auto& [status, expect] : cases) {
    // The count is taken before each case, so the present count must grow by exactly one for Drawn
    // and by zero otherwise.
    const uint64_t presents = r.surface->present_count();
    // Forces the status that the next acquisition reports.
    r.surface->force_next_status(status);
    EXPECT_EQ(render_frame(r, list, text_, {}), expect) << static_cast<int>(status);
    EXPECT_EQ(r.surface->present_count(), presents + (expect == FrameOutcome::Drawn ? 1 : 0));
  }
  // With no surface at all, the renderer still initialises, picks RGBA8Unorm, and skips every
  // frame it is asked to draw.
  Renderer headless = std::move(*init_renderer(create_gpu_instance(), std::nullopt, 8, 8, atlas_));
  EXPECT_EQ(headless.config.format, TextureFormat::RGBA8Unorm);
  EXPECT_EQ(render_frame(headless, list, text_, {}), FrameOutcome::Skipped);
}

// Lines written for device loss and GPU errors start with "orvel: ", and device loss puts its
// reason name in parentheses. A simulated loss goes through the renderer's own callback, reports
// Unknown, and ends with a newline on stderr.
TEST_F(RendererTest, CallbackLines) {
  EXPECT_EQ(device_lost_line(wgpu::DeviceLostReason::Destroyed, "gone"), "orvel: GPU device lost (Destroyed): gone");
  EXPECT_EQ(device_lost_line(wgpu::DeviceLostReason::Unknown, "x"), "orvel: GPU device lost (Unknown): x");
  EXPECT_EQ(gpu_error_line({wgpu::ErrorType::Validation, "bad"}), "orvel: GPU error: bad");
  Renderer r = make_renderer(8, 8, atlas_);
  testing::internal::CaptureStderr();
  r.device.simulate_loss("driver reset");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvel: GPU device lost (Unknown): driver reset\n");
}

// An instance with no backends finds no adapter, so init_renderer yields no renderer.
TEST_F(RendererTest, NoAdapterGivesNoRenderer) {
  wgpu::Instance none = wgpu::create_instance({wgpu::Backends::None, 0, std::nullopt});
  EXPECT_FALSE(init_renderer(none, std::nullopt, 8, 8, atlas_).has_value());
}

using RendererDeathTest = RendererTest;

// create_renderer, unlike init_renderer, ends the process with code 1 when the surface cannot be
// made. The death test runs it in a child process and requires a nonempty detail after the
// message.
TEST_F(RendererDeathTest, SurfaceFailureStopsWithItsMessage) {
  wgpu::PresenterSurfaceDescriptor no_presenter;  // a window surface that cannot show anything
  EXPECT_EXIT(create_renderer(wgpu::SurfaceSource{no_presenter}, 8, 8, atlas_), ::testing::ExitedWithCode(1),
              "^failed to create a GPU surface: .+\n");
}

// ---- passes -----------------------------------------------------------------------------------------

TEST_F(RendererTest, NoBlurIsOnePassInLayerAndKindOrder) {
  // One upload, so that image index 0 exists for the image draw below.
  Renderer r = make_renderer(64, 48, atlas_);
  ASSERT_TRUE(upload_image(r, {1, 1, {255, 0, 0, 255}}));
  DrawList list = new_draw_list();
  // Pushed in an order the renderer does not follow.
  list.layer = 1;
  push_icon(list, {{1, 1, 8, 8}, icon_cell_uv(0), {1, 1, 1, 1}, {}, kNoClip});
  push_rect(list, solid_rect({2, 2, 10, 10}, {1, 1, 1, 1}));
  list.layer = 0;
  push_image(list, 0, {{0, 0, 4, 4}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, kNoClip});
  push_rect(list, solid_rect({0, 0, 64, 48}, {0, 0, 1, 1}));
  push_arc(list, {20, 20}, 8, 0, 3, 2, {1, 0, 0, 1});

  // The expected order is layer 0 before layer 1, and within a layer rects, then paths, then
  // images, then icons. Layer 0 was pushed as image, rect, arc, but is drawn as rect, path, image.
  const FrameLog log = draw(r, list);
  ASSERT_EQ(log.passes.size(), 1u);
  EXPECT_EQ(log.passes[0].begin.label, "orvel-pass");
  EXPECT_EQ(log.passes[0].begin.width, 64u);
  EXPECT_EQ(log.passes[0].begin.load_op, wgpu::LoadOp::Clear);
  EXPECT_FLOAT_EQ(static_cast<float>(log.passes[0].begin.clear_value.r), 0.1f);
  EXPECT_EQ(log.pipelines(0), (std::vector<std::string>{"orvel-rect-pipeline", "orvel-path-pipeline",
                                                        "orvel-image-pipeline", "orvel-rect-pipeline",
                                                        "orvel-icon-pipeline"}));
  // The fourth draw is layer 1's rect. Rects of all layers share one instance buffer, so layer 0's
  // rect holds instance 0.
  const wgpu::LogDraw& layer1_rect = log.passes[0].draws[3];
  // Each rect instance is drawn with six vertices.
  EXPECT_EQ(layer1_rect.vertex_count, 6u);
  EXPECT_EQ(layer1_rect.first_instance, 1u);  // after layer 0's rect in the same buffer
  EXPECT_EQ(layer1_rect.instance_count, 1u);
  // The image draw binds the shared bind group plus the bind group of the image it samples.
  EXPECT_EQ(log.passes[0].draws[2].bind_groups, (std::vector<std::string>{"orvel-bind-group", "orvel-image-bind-group"}));
  EXPECT_FALSE(r.blur_targets.has_value());
  EXPECT_EQ(log.presents, 1);
}

// Index 7 was never uploaded, so its draw is dropped. Its instance still fills slot 0 of the image
// buffer, which is why image 0's draw starts at instance 1.
TEST_F(RendererTest, UnknownImageIsSkippedButKeepsItsSlot) {
  Renderer r = make_renderer(16, 16, atlas_);
  ASSERT_TRUE(upload_image(r, {1, 1, {255, 0, 0, 255}}));
  DrawList list = new_draw_list();
  push_image(list, 7, {{0, 0, 4, 4}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, kNoClip});
  push_image(list, 0, {{4, 0, 4, 4}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, kNoClip});
  const FrameLog log = draw(r, list);
  ASSERT_EQ(log.passes[0].draws.size(), 1u);
  EXPECT_EQ(log.passes[0].draws[0].first_instance, 1u);
}

// Which of layers 1 and 2 get a blur window, and the pipelines expected in the final, on-screen
// pass.
struct BlurCase {
  const char* name;
  bool blur1, blur2;
  std::vector<std::string> main_pipelines;
};

class BlurChain : public RendererTest, public ::testing::WithParamInterface<BlurCase> {};

// The odd surface size checks how target sides are rounded down. There are five passes: scene,
// half, quarter, result, and the surface pass.
TEST_P(BlurChain, FivePassesWithTheSceneBelowTheFirstBlurredLayer) {
  const BlurCase& c = GetParam();
  Renderer r = make_renderer(801, 601, atlas_);
  DrawList list = new_draw_list();
  // Layers 0 to 2 each get one white rect, shifted 10 px per layer. Blur windows are rounded rects
  // with radius 12 over the first 100 by 100.
  for (std::size_t l = 0; l < 3; ++l) {
    list.layer = l;
    push_rect(list, solid_rect({10.0f * static_cast<float>(l), 0, 50, 50}, {1, 1, 1, 1}));
    if ((l == 1 && c.blur1) || (l == 2 && c.blur2)) push_blur_window(list, solid_rect({0, 0, 100, 100}, {0, 0, 0, 0.8f}, 12));
  }
  const FrameLog log = draw(r, list, {0.2f, 0.3f, 0.4f, 1});
  ASSERT_EQ(log.passes.size(), 5u);
  const std::string targets[4] = {"orvel-blur-scene", "orvel-blur-half", "orvel-blur-quarter", "orvel-blur-result"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(log.passes[i].begin.target, targets[i]);
  for (const LoggedPass& p : log.passes) EXPECT_EQ(p.begin.label, "orvel-pass");
  // The scene pass clears with the frame's clear colour, while the down and up passes below clear
  // to opaque black.
  EXPECT_EQ(log.passes[0].begin.clear_value.b, static_cast<double>(0.4f));
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(log.passes[i].begin.clear_value.a, 1.0);
    EXPECT_EQ(log.passes[i].begin.clear_value.r, 0.0);
  }
  // Scene: one rect draw per layer below the first blurred one.
  const std::size_t scene_layers = c.blur1 ? 1 : 2;
  // Only layers below the first blurred layer go into the scene texture. A blur on layer 1 leaves
  // layer 0 alone, and a blur only on layer 2 leaves layers 0 and 1.
  EXPECT_EQ(log.passes[0].draws.size(), scene_layers);
  // Each blur-down pass samples the previous target, scene into half and half into quarter.
  EXPECT_EQ(log.pipelines(1), (std::vector<std::string>{"orvel-blur-down"}));
  EXPECT_EQ(log.passes[1].draws[0].bind_groups[1], "orvel-blur-scene");
  EXPECT_EQ(log.passes[2].draws[0].bind_groups[1], "orvel-blur-half");
  // The blur-up pass samples the quarter target into the result.
  EXPECT_EQ(log.pipelines(3), (std::vector<std::string>{"orvel-blur-up"}));
  EXPECT_EQ(log.passes[3].draws[0].bind_groups[1], "orvel-blur-quarter");
  // A single draw of three vertices, not an instanced quad.
  EXPECT_EQ(log.passes[3].draws[0].vertex_count, 3u);
  // The surface pass blits the scene texture first. Then, for each blurred layer, it draws that
  // layer's blur windows followed by its other draws. With a blur only on layer 2, layers 0 and 1
  // arrive through the blit, so only layer 2's rect follows.
  EXPECT_EQ(log.pipelines(4), c.main_pipelines);
  EXPECT_EQ(log.passes[4].draws[0].bind_groups[1], "orvel-blur-scene");  // the blit
  // Every blur-window draw samples the blurred result and reads its instances from the blurs
  // buffer.
  for (const wgpu::LogDraw& d : log.passes[4].draws) {
    if (d.pipeline == "orvel-blur-window") {
      EXPECT_EQ(d.bind_groups[1], "orvel-blur-result");
      EXPECT_EQ(d.vertex_buffers[0], "orvel-blurs");
    }
  }
  // Target sizes for an odd window: 801 x 601, 400 x 300, 200 x 150, 400 x 300.
  ASSERT_TRUE(r.blur_targets.has_value());
  // The half target is 801/2 = 400 by 601/2 = 300, rounded down, and the quarter is 200 by 150.
  // The result target matches the half size.
  EXPECT_EQ(log.passes[1].begin.width, 400u);
  EXPECT_EQ(log.passes[1].begin.height, 300u);
  EXPECT_EQ(log.passes[2].begin.width, 200u);
  EXPECT_EQ(log.passes[2].begin.height, 150u);
  EXPECT_EQ(r.blur_targets->result.texture.width(), 400u);
  EXPECT_EQ(r.blur_targets->scene.texture.height(), 601u);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, BlurChain,
    ::testing::Values(
        BlurCase{"OnLayerTwo", false, true,
                 {"orvel-blit", "orvel-blur-window", "orvel-rect-pipeline"}},
        BlurCase{"OnLayersOneAndTwo", true, true,
                 {"orvel-blit", "orvel-blur-window", "orvel-rect-pipeline", "orvel-blur-window",
                  "orvel-rect-pipeline"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A 3 by 3 surface gives half 3/2 = 1, and the quarter, whose halving would reach 0, stays at 1.
// No side drops below one texel.
TEST_F(RendererTest, BlurTargetsFollowTheSurfaceSize) {
  Renderer r = make_renderer(3, 3, atlas_);
  DrawList list = new_draw_list();
  list.layer = 2;
  push_blur_window(list, solid_rect({0, 0, 3, 3}, {0, 0, 0, 1}));
  draw(r, list);
  ASSERT_TRUE(r.blur_targets);
  EXPECT_EQ(r.blur_targets->scene.texture.width(), 3u);
  EXPECT_EQ(r.blur_targets->half.texture.width(), 1u);
  EXPECT_EQ(r.blur_targets->quarter.texture.height(), 1u);
  EXPECT_EQ(r.blur_targets->result.texture.width(), 1u);
  // The texture handle is kept so that later frames can be checked for reusing the same object.
  const wgpu::Texture before = r.blur_targets->scene.texture;
  draw(r, list);
  EXPECT_TRUE(r.blur_targets->scene.texture == before);  // same size: kept

  // A frame without blur keeps them; a resized frame with blur replaces them.
  draw(r, new_draw_list());
  // A frame with no blur window leaves the targets in place.
  EXPECT_TRUE(r.blur_targets->scene.texture == before);
  // At 10 by 6 the half target is 5 by 3, and the quarter is 5/2 = 2 by 3/2 = 1.
  resize_surface(r, 10, 6);
  draw(r, list);
  EXPECT_FALSE(r.blur_targets->scene.texture == before);
  EXPECT_EQ(r.blur_targets->quarter.texture.width(), 2u);
  EXPECT_EQ(r.blur_targets->quarter.texture.height(), 1u);
}

// Capacities are counted in bytes and round up to a power of two. 37 rects take 4144 bytes, so one
// rect is 112 bytes, and 1000 rects take 112000 bytes, rounded to 131072.
TEST_F(RendererTest, InstanceBuffersGrowToPowersOfTwoAndStay) {
  Renderer r = make_renderer(32, 32, atlas_);
  DrawList list = new_draw_list();
  for (int i = 0; i < 1000; ++i) push_rect(list, solid_rect({0, 0, 1, 1}, {1, 1, 1, 1}));
  for (int i = 0; i < 37; ++i) push_icon(list, {{0, 0, 1, 1}, {}, {1, 1, 1, 1}, {}, kNoClip});
  FrameLog log = draw(r, list);
  EXPECT_EQ(r.rects.capacity, 131072u);
  EXPECT_EQ(r.rects.buffer.size(), 131072u);
  EXPECT_EQ(r.rects.buffer.label(), "orvel-rects");
  EXPECT_EQ(r.icons.capacity, 4096u);  // 37 x 80 = 2960 bytes fit
  EXPECT_TRUE(log.wrote_buffer("orvel-rects"));
  EXPECT_EQ(log.passes[0].draws[0].instance_count, 1000u);

  // 37 rects fit the grown buffer, so it is neither replaced nor shrunk.
  clear_draw_list(list);
  for (int i = 0; i < 37; ++i) push_rect(list, solid_rect({0, 0, 1, 1}, {1, 1, 1, 1}));
  const wgpu::Buffer grown = r.rects.buffer;
  log = draw(r, list);
  EXPECT_TRUE(r.rects.buffer == grown);  // never shrinks
  EXPECT_EQ(r.rects.capacity, 131072u);

  // An empty list writes no instance data, but the globals are written every drawn frame.
  clear_draw_list(list);
  log = draw(r, list);
  EXPECT_FALSE(log.wrote_buffer("orvel-rects"));  // nothing to write: the buffer is left alone
  EXPECT_TRUE(log.wrote_buffer("orvel-globals"));
  EXPECT_TRUE(r.rects.buffer == grown);

  // A fresh renderer sizes its rect buffer for these 37 rects alone: 4144 bytes, rounded to 8192.
  Renderer fresh = make_renderer(32, 32, atlas_);
  for (int i = 0; i < 37; ++i) push_rect(list, solid_rect({0, 0, 1, 1}, {1, 1, 1, 1}));
  draw(fresh, list);
  EXPECT_EQ(fresh.rects.capacity, 8192u);  // 4144 bytes
}

// The globals buffer holds four floats: the surface width and height, then two zeros.
TEST_F(RendererTest, GlobalsCarryTheSurfaceSize) {
  Renderer r = make_renderer(123, 45, atlas_);
  draw(r, new_draw_list());
  const std::span<const uint8_t> bytes = r.globals.contents();
  ASSERT_EQ(bytes.size(), 16u);
  float v[4];
  std::memcpy(v, bytes.data(), 16);
  EXPECT_EQ(v[0], 123.0f);
  EXPECT_EQ(v[1], 45.0f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
}


// Text scrolled out of its clip costs no glyph look-ups: nothing of it reaches the atlas or the frame.
TEST_F(RendererTest, TextOutsideItsClipLooksUpNoGlyphs) {
  // An origin 400 px down puts every glyph below the 64 px clip, so no glyph is rasterised, queued
  // or written to the atlas texture.
  Renderer r = make_renderer(64, 64, atlas_);
  DrawList list = new_draw_list();
  LayoutKey key = layout_text(text_, "Out of view", 24, 400, FontFamily::Inter, false, false, 0);
  push_text(list, {std::move(key), {1, 1, 1, 1}, {0, 0, 64, 64}, {0, 400}});
  const FrameLog log = draw(r, list);
  for (const wgpu::LogWriteTexture& w : log.texture_writes) EXPECT_NE(w.texture, "orvel-glyph-atlas");
  EXPECT_TRUE(r.glyph_atlas.pending_uploads.empty());
}

// 62 characters in each of two fonts at size 72 overflow the starting glyph texture. The renderer
// then logs one line, makes a 1024 px texture under the same label, and writes the glyphs again
// into it, with every write inside its width.
TEST_F(RendererTest, GlyphAtlasOverflowMakesALargerTexture) {
  Renderer r = make_renderer(64, 64, atlas_);
  DrawList list = new_draw_list();
  const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The clip takes in every glyph: glyphs outside their clip are never looked up, so they could not fill it.
  for (FontFamily f : {FontFamily::Inter, FontFamily::FiraMono}) {
    LayoutKey key = layout_text(text_, alnum, 72, 400, f, false, false, 0);
    push_text(list, {std::move(key), {1, 1, 1, 1}, {0, 0, 8192, 8192}, {0, 0}});
  }
  const wgpu::Texture first = r.glyph_texture.texture;
  testing::internal::CaptureStderr();
  const FrameLog log = draw(r, list);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvel: glyph atlas full, now 1024 px\n");
  EXPECT_FALSE(r.glyph_texture.texture == first);
  EXPECT_EQ(r.glyph_texture.texture.width(), 1024u);
  EXPECT_EQ(r.glyph_texture.texture.label(), "orvel-glyph-atlas");
  EXPECT_TRUE(r.glyph_atlas.pending_uploads.empty());
  std::size_t atlas_writes = 0;
  for (const wgpu::LogWriteTexture& w : log.texture_writes) {
    if (w.texture != "orvel-glyph-atlas") continue;
    ++atlas_writes;
    EXPECT_LE(w.origin.x + w.size.width, 1024u);
  }
  EXPECT_GT(atlas_writes, 100u);  // every glyph of the second attempt
  ASSERT_EQ(log.passes.size(), 1u);
  ASSERT_FALSE(log.passes[0].draws.empty());
  // The glyph draw comes last in the pass and binds the glyph atlas's own bind group.
  const wgpu::LogDraw& glyphs = log.passes[0].draws.back();
  EXPECT_EQ(glyphs.pipeline, "orvel-glyph-pipeline");
  EXPECT_EQ(glyphs.bind_groups, (std::vector<std::string>{"orvel-bind-group", "orvel-glyph-bind-group"}));
  EXPECT_EQ(glyphs.vertex_buffers[0], "orvel-glyphs");
  EXPECT_TRUE(log.wrote_buffer("orvel-glyphs"));
}

// The list keeps a copy of the key, but advancing the engine's frame by three and evicting removes
// its layout. The text then draws nothing and writes nothing to the glyph buffer.
TEST_F(RendererTest, EvictedTextDrawsNothing) {
  Renderer r = make_renderer(32, 32, atlas_);
  DrawList list = new_draw_list();
  LayoutKey key = layout_text(text_, "gone", 14, 400, FontFamily::Inter, false, false, 0);
  push_text(list, {key, {1, 1, 1, 1}, {0, 0, 32, 32}, {0, 0}});
  text_.frame += 3;
  evict_stale_layouts(text_);
  const FrameLog log = draw(r, list);
  EXPECT_TRUE(log.passes.at(0).draws.empty());
  EXPECT_FALSE(log.wrote_buffer("orvel-glyphs"));
}

// A scene of every kind of entry, with a blur window; `picture` is drawn from the second upload on.
DrawList still_scene(TextEngine& text, const IconAtlas& atlas, float x = 6) {
  // Layer 0 gets a rounded rect, an arc, two images, an icon and a text. Layer 2 gets a blur
  // window and a rect over it. The x argument moves only the first rect.
  DrawList list = new_draw_list();
  push_rect(list, solid_rect({x, 4, 30, 20}, {0.9f, 0.3f, 0.2f, 1}, 5));
  push_arc(list, {40, 30}, 8, 0, 3, 2, {0, 1, 0, 1});
  push_image(list, 0, {{2, 30, 12, 12}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, kNoClip});
  push_image(list, 1, {{16, 30, 12, 12}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, kNoClip});
  push_icon(list, {{44, 4, 12, 12}, atlas.uvs[0], {1, 1, 1, 1}, {}, kNoClip});
  LayoutKey key = layout_text(text, "Still", 14, 400, FontFamily::Inter, false, false, 0);
  push_text(list, {std::move(key), {1, 1, 1, 1}, {0, 0, 64, 48}, {4, 20}});
  list.layer = 2;
  push_blur_window(list, solid_rect({30, 24, 30, 20}, {0, 0, 0, 0.5f}, 6));
  push_rect(list, solid_rect({34, 28, 8, 8}, {0.2f, 0.4f, 1, 1}));
  return list;
}

// A 1 by 1 red picture and a 2 by 1 green-and-blue one, uploaded in this order so they get indexes
// 0 and 1.
const image::Rgba8Image kStillPictures[] = {
    {1, 1, {255, 0, 0, 255}},
    {2, 1, {0, 255, 0, 255, 0, 0, 255, 255}},
};

// A frame equal to the last is left as the window shows it: nothing is written, encoded, submitted or
// presented, and the picture stays what it was.
TEST_F(RendererTest, AFrameEqualToTheLastIsLeftAsShown) {
  // The blur window on layer 2 makes the first frame five passes.
  Renderer r = make_renderer(64, 48, atlas_);
  ASSERT_TRUE(upload_image(r, kStillPictures[0]));
  ASSERT_TRUE(upload_image(r, kStillPictures[1]));
  const DrawList list = still_scene(text_, atlas_);
  const FrameLog first = draw(r, list);
  EXPECT_EQ(first.passes.size(), 5u);
  const std::vector<uint8_t> shown = r.surface->last_presented().read_back();
  const uint64_t presents = r.surface->present_count();
  // Each repeat adds one to frames_left_shown, which reads 1, 2, 3 after the three repeats.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The toolkit builds every frame anew: an equal list in other storage.
    const DrawList again = still_scene(text_, atlas_);
    const FrameLog log = draw(r, again);
    EXPECT_TRUE(log.passes.empty());
    EXPECT_TRUE(log.buffer_writes.empty());
    EXPECT_TRUE(log.texture_writes.empty());
    EXPECT_EQ(log.presents, 0);
    EXPECT_EQ(r.frames_left_shown, static_cast<uint64_t>(i + 1));
  }
  EXPECT_EQ(r.surface->present_count(), presents);
  EXPECT_EQ(r.surface->last_presented().read_back(), shown);
}

// Whatever changes the picture outside the draw list makes a whole frame again, and it shows what a new
// renderer shows for the same state.
TEST_F(RendererTest, ChangesBesideTheDrawListDrawTheFrameAgain) {
  // A change mutates the renderer, the list or the clear colour between two frames. Its rests flag
  // says whether the following unchanged frame is left as shown.
  struct Case {
    const char* what;
    std::function<void(Renderer&, DrawList&, Rgba&)> change;
    bool rests = true;  // the frame after it is at rest again
  };
  const Case cases[] = {
      {"a rect moved", [&](Renderer&, DrawList& l, Rgba&) { l = still_scene(text_, atlas_, 9); }},
      {"a text's colour", [&](Renderer&, DrawList& l, Rgba&) { l.layers[0].texts[0].color = {1, 1, 0, 1}; }},
      {"a text's origin", [&](Renderer&, DrawList& l, Rgba&) { l.layers[0].texts[0].origin.x += 1; }},
      {"the clear colour", [](Renderer&, DrawList&, Rgba& clear) { clear = {0.3f, 0.1f, 0.1f, 1}; }},
      {"a picture arrived for an index drawn before it", [](Renderer& r, DrawList&, Rgba&) {
         ASSERT_TRUE(upload_image(r, kStillPictures[1]));
       }},
      {"the window resized", [](Renderer& r, DrawList&, Rgba&) { resize_surface(r, 80, 40); }},
      {"the window resized with its scale", [&](Renderer& r, DrawList& l, Rgba&) {
         resize_surface(r, 128, 96);
         l = still_scene(text_, atlas_, 12);
       }},
      {"the window lost its picture", [](Renderer& r, DrawList&, Rgba&) { invalidate_window(r); }},
      {"the surface configured again", [](Renderer& r, DrawList&, Rgba&) { reconfigure_surface(r); }},
      {"the glyph atlas cleared", [](Renderer& r, DrawList&, Rgba&) { reset_glyph_atlas(r.glyph_atlas, r.glyph_atlas.side); }},
      {"the text's layout evicted", [&](Renderer&, DrawList&, Rgba&) {
         // Advancing the frame and evicting removes the text's layout while the list still refers
         // to it.
         text_.frame += 3;
         evict_stale_layouts(text_);
       },
       // Its text could be laid out again at any time, so the frame is drawn until it is.
       false},
      {"the acquisition suboptimal", [](Renderer& r, DrawList&, Rgba&) {
         // A suboptimal acquisition still yields Drawn, so this frame must be drawn in full.
         r.surface->force_next_status(wgpu::SurfaceStatus::Suboptimal);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine per case, since the eviction case leaves its engine with an advanced frame
    // and layouts removed.
    text_ = new_text_engine({.system_fonts = false});
    Renderer r = make_renderer(64, 48, atlas_);
    ASSERT_TRUE(upload_image(r, kStillPictures[0]));
    DrawList list = still_scene(text_, atlas_);
    Rgba clear{0.1f, 0.1f, 0.1f, 1};
    // The first frame draws everything, and the second, unchanged, must log no pass.
    draw(r, list, clear);
    ASSERT_TRUE(draw(r, list, clear).passes.empty());  // at rest
    c.change(r, list, clear);
    const FrameLog log = draw(r, list, clear);
    EXPECT_FALSE(log.passes.empty());
    EXPECT_EQ(log.presents, 1);
    // The reference renderer gets the same configured size, and as many pictures in the same
    // order. Its single frame must match what the kept renderer shows after the change.
    Renderer fresh = make_renderer(r.config.width, r.config.height, atlas_);
    for (std::size_t i = 0; i < r.uploaded.size(); ++i) ASSERT_TRUE(upload_image(fresh, kStillPictures[i]));
    draw(fresh, list, clear);
    EXPECT_EQ(r.surface->last_presented().read_back(), fresh.surface->last_presented().read_back());
    // Once drawn, the new frame is at rest in its turn.
    EXPECT_EQ(draw(r, list, clear).passes.empty(), c.rests);
  }
}

// A surface that must be configured again says so, however equal the frame is to the last.
TEST_F(RendererTest, ALostSurfaceIsReportedForAnUnchangedFrame) {
  // A Lost status yields Reconfigure even though the frame equals the last. After reconfiguring,
  // the same frame is drawn and presented in full.
  Renderer r = make_renderer(32, 32, atlas_);
  const DrawList list = still_scene(text_, atlas_);
  draw(r, list);
  r.surface->force_next_status(wgpu::SurfaceStatus::Lost);
  EXPECT_EQ(render_frame(r, list, text_, {0.1f, 0.1f, 0.1f, 1}), FrameOutcome::Reconfigure);
  reconfigure_surface(r);
  const FrameLog log = draw(r, list);
  EXPECT_FALSE(log.passes.empty());
  EXPECT_EQ(log.presents, 1);
}

}  // namespace
}  // namespace orvl

namespace orvl {
namespace {

using namespace orvl::test;

// One of a few scenes with a blur window over rects, in variants that move a rect, change a colour or drop
// the blur; frames repeat often, so passes are reused and must still show what a full redraw shows.
DrawList frame_variant(int variant) {
  // Variant 1 moves the blue rect from x 20 to 30, variant 2 drops the blur window, variant 3
  // turns the top-right rect yellow, and variant 0 is the base scene.
  DrawList list = new_draw_list();
  list.layer = 0;
  push_rect(list, solid_rect({4, 4, 40, 30}, {0.9f, 0.3f, 0.2f, 1}, 6));
  push_rect(list, solid_rect({variant == 1 ? 30.0f : 20.0f, 18, 30, 24}, {0.2f, 0.6f, 0.9f, 1}, 4));
  list.layer = 2;
  if (variant != 2) push_blur_window(list, solid_rect({10, 10, 44, 28}, {0, 0, 0, 0.5f}, 8));
  push_rect(list, solid_rect({50, 2, 12, 12}, variant == 3 ? Rgba{1, 1, 0, 1} : Rgba{0, 1, 0, 1}));
  return list;
}

TEST_F(RendererTest, ReusedPassesShowWhatAFullRedrawShows) {
  Renderer kept = make_renderer(64, 48, atlas_);
  // A fixed seed keeps the sequence of variants, and so the repeats, the same on every run.
  std::mt19937 rng(7);
  int reused_passes = 0;
  int previous = -1;
  // A frame equal to the last is not drawn at all unless the window lost its picture; each frame here
  // does lose it, so that repeated frames reach the device and its reuse.
  for (int frame = 0; frame < 30; ++frame) {
    const int variant = static_cast<int>(rng() % 4);
    SCOPED_TRACE(frame);
    invalidate_window(kept);
    const FrameLog log = draw(kept, frame_variant(variant));
    // Counts reused passes over all frames, to show that reuse happened at least once.
    for (const LoggedPass& p : log.passes) reused_passes += p.begin.reused ? 1 : 0;
    // A repeated frame shades none of its offscreen passes again; the surface texture it draws into is
    // another one of the swap chain's, which still holds an older frame.
    if (variant == previous) {
      for (const LoggedPass& p : log.passes) {
        // The swap chain's pass is labelled by its target name, which differs from the offscreen
        // target names.
        if (p.begin.target != "surface-texture") {
          EXPECT_TRUE(p.begin.reused) << p.begin.target;
        }
      }
    }
    // A new renderer draws each variant once from nothing, as the full redraw to compare against.
    Renderer fresh = make_renderer(64, 48, atlas_);
    draw(fresh, frame_variant(variant));
    EXPECT_EQ(kept.surface->last_presented().read_back(), fresh.surface->last_presented().read_back());
    previous = variant;
  }
  EXPECT_GT(reused_passes, 0);

  // Once every texture of the swap chain holds the same frame, a repeated frame shades nothing at all.
  for (int i = 0; i < 4; ++i) {
    invalidate_window(kept);
    draw(kept, frame_variant(0));
  }
  invalidate_window(kept);
  const FrameLog repeated = draw(kept, frame_variant(0));
  EXPECT_FALSE(repeated.passes.empty());
  for (const LoggedPass& p : repeated.passes) EXPECT_TRUE(p.begin.reused) << p.begin.target;
}

// A draw whose position, size, radius, angle, stroke or clip is NaN or infinite draws nothing: the picture
// equals the one without it, on every layer and for every kind of record. Converting such a value to an
// integer anywhere on the way (glyph pen positions, snapping, texel addresses) is undefined behaviour,
// which a build with -fsanitize=float-cast-overflow reports on this table.
TEST_F(RendererTest, NonFiniteGeometryDrawsNothing) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Renderer r = make_renderer(96, 80, atlas_);
  // A 2 by 2 picture whose bytes are all 200.
  const std::optional<ImageHandle> picture = upload_image(r, {2, 2, std::vector<uint8_t>(16, 200)});
  ASSERT_TRUE(picture);
  const LayoutKey label = layout_text(text_, "Hi", 20, 400, FontFamily::Inter, false, false, 0);
  // The base scene is a rounded rect and a text on layer 0. Each case adds one draw with a bad
  // value to it.
  auto scene = [&](DrawList& list) {
    push_rect(list, solid_rect({8, 8, 60, 40}, {0.2f, 0.5f, 0.8f, 1}, 6));
    push_text(list, {label, {1, 1, 1, 1}, {0, 0, 96, 80}, {10, 50}});
  };
  // Sets border colour, gradient parameters and a second fill, so each bad rect carries every
  // field a rect can have. Per the case names, params hold radius, border and softness in that
  // order.
  auto rect = [](Rect at, Vec4 params = {4, 0, 0, 0}, Vec4 grad = {}) {
    RectIn in = solid_rect(at, {0.9f, 0.1f, 0.1f, 1});
    in.params = params;
    in.border = {1, 1, 0, 1};
    in.grad = grad;
    in.fill2 = {0, 1, 0, 1};
    return in;
  };
  // Fills the record used for both icons and images. Per the case names, param is an icon's
  // rotation or an image's radius.
  auto quad = [](Rect at, UvRect uv = {0, 0, 1, 1}, float param = 0) {
    IconIn q;
    q.rect = at;
    q.uv = uv;
    q.tint = {1, 1, 1, 1};
    q.params = {param, 0, 0, 0};
    q.bounds = kNoClip;
    return q;
  };
  // A path of one move and one line, stroked by the segment cases.
  auto segment = [](Point a, Point b) { return path_line_to(path_move_to({}, a), b); };
  struct Case {
    const char* what;
    std::function<void(DrawList&)> add;
  };
  const Case cases[] = {
      {"rect x NaN", [&](DrawList& l) { push_rect(l, rect({nan, 20, 30, 30})); }},
      {"rect width inf", [&](DrawList& l) { push_rect(l, rect({20, 20, inf, 30})); }},
      {"rect height -inf", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, -inf})); }},
      {"rect y inf", [&](DrawList& l) { push_rect(l, rect({20, inf, 30, 30})); }},
      {"rect radius NaN", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, 30}, {nan, 0, 0, 0})); }},
      {"rect radius inf", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, 30}, {inf, 0, 0, 0})); }},
      {"rect border NaN", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, 30}, {4, nan, 0, 0})); }},
      {"rect softness inf", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, 30}, {4, 0, inf, 0})); }},
      {"linear angle NaN", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, 30}, {4, 0, 0, 0}, {kFillLinear, nan, 0, 0})); }},
      {"wave time inf", [&](DrawList& l) { push_rect(l, rect({20, 20, 30, 30}, {4, 0, 0, 0}, {kFillWave, inf, 1, 0})); }},
      {"blur window NaN", [&](DrawList& l) { l.layer = 1; push_blur_window(l, rect({nan, 10, 40, 40})); }},
      {"blur window inf", [&](DrawList& l) { l.layer = 1; push_blur_window(l, rect({10, 10, inf, 40})); }},
      {"segment end NaN", [&](DrawList& l) { stroke_path(l, segment({10, 10}, {nan, 40}), 3, {1, 0, 0, 1}); }},
      {"segment width inf", [&](DrawList& l) { stroke_path(l, segment({10, 10}, {60, 40}), inf, {1, 0, 0, 1}); }},
      {"segment start -inf", [&](DrawList& l) { stroke_path(l, segment({-inf, 10}, {60, 40}), 3, {1, 0, 0, 1}); }},
      {"arc radius NaN", [&](DrawList& l) { push_arc(l, {40, 40}, nan, 0, 3, 3, {1, 0, 0, 1}); }},
      {"arc centre inf", [&](DrawList& l) { push_arc(l, {inf, 40}, 10, 0, 3, 3, {1, 0, 0, 1}); }},
      {"arc sweep NaN", [&](DrawList& l) { push_arc(l, {40, 40}, 10, 0, nan, 3, {1, 0, 0, 1}); }},
      {"arc start inf", [&](DrawList& l) { push_arc(l, {40, 40}, 10, inf, 3, 3, {1, 0, 0, 1}); }},
      {"icon x NaN", [&](DrawList& l) { push_icon(l, quad({nan, 10, 24, 24}, atlas_.uvs[0])); }},
      {"icon size inf", [&](DrawList& l) { push_icon(l, quad({10, 10, inf, inf}, atlas_.uvs[0])); }},
      {"icon rotation NaN", [&](DrawList& l) { push_icon(l, quad({10, 10, 24, 24}, atlas_.uvs[0], nan)); }},
      {"icon uv NaN", [&](DrawList& l) { push_icon(l, quad({10, 10, 24, 24}, {nan, 0, 1, nan})); }},
      {"image y NaN", [&](DrawList& l) { push_image(l, picture->index, quad({10, nan, 30, 30})); }},
      {"image width -inf", [&](DrawList& l) { push_image(l, picture->index, quad({10, 10, -inf, 30})); }},
      {"image uv inf", [&](DrawList& l) { push_image(l, picture->index, quad({10, 10, 30, 30}, {0, 0, inf, 1})); }},
      {"image radius NaN", [&](DrawList& l) { push_image(l, picture->index, quad({10, 10, 30, 30}, {0, 0, 1, 1}, nan)); }},
      {"text origin x NaN", [&](DrawList& l) { push_text(l, {label, {1, 0, 0, 1}, {0, 0, 96, 80}, {nan, 10}}); }},
      {"text origin y NaN", [&](DrawList& l) { push_text(l, {label, {1, 0, 0, 1}, {0, 0, 96, 80}, {10, nan}}); }},
      {"text origin inf", [&](DrawList& l) { push_text(l, {label, {1, 0, 0, 1}, {0, 0, 96, 80}, {inf, -inf}}); }},
      {"text by hand, origin NaN, clip infinite",
       [&](DrawList& l) { l.layers[0].texts.push_back({label, {1, 0, 0, 1}, {-inf, -inf, inf, inf}, {nan, nan}}); }},
      {"text by hand, origin far, clip huge",
       [&](DrawList& l) { l.layers[0].texts.push_back({label, {1, 0, 0, 1}, {-1e30f, -1e30f, 2e30f, 2e30f}, {1e30f, -1e30f}}); }},
  };
  // The reference picture is the base scene alone, drawn by the same renderer that draws every
  // case.
  DrawList clean = new_draw_list();
  scene(clean);
  draw(r, clean);
  const std::vector<uint8_t> want = r.surface->last_presented().read_back();
  for (const Case& c : cases) {
    DrawList list = new_draw_list();
    scene(list);
    c.add(list);
    // Resets the current layer after the blur cases switched to layer 1.
    list.layer = 0;
    draw(r, list);
    EXPECT_EQ(r.surface->last_presented().read_back(), want) << c.what;
  }
}

}  // namespace
}  // namespace orvl
