// Scenes drawn by the CPU device and read back: a few pixels with known values, and the demo scene
// written to the build folder (orvl-render-demo-scene.pam) to be looked at.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "../../demo/demo_scene.hpp"
#include "render_fixture.hpp"

namespace orvl {
namespace {

using namespace orvl::test;

using Pixel = std::array<int, 4>;

class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override { text_ = new_text_engine({.system_fonts = false}); }

  // Draws `list` and returns the presented frame (RGBA8).
  std::vector<uint8_t> frame(Renderer& r, const DrawList& list, Rgba clear) {
    EXPECT_EQ(render_frame(r, list, text_, clear), FrameOutcome::Drawn);
    const wgpu::Texture t = r.surface->last_presented();
    EXPECT_TRUE(t);
    width_ = t.width();
    return t.read_back();
  }

  Pixel at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }

  static void expect_near(Pixel got, Pixel want, int tolerance, const char* what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
  }

  TextEngine text_;
  uint32_t width_ = 0;
};

TEST_F(GoldenTest, ClearRectAndIcon) {
  const IconAtlas atlas = load_icon_atlas();
  Renderer r = make_renderer(128, 128, atlas);
  DrawList list = new_draw_list();
  push_rect(list, solid_rect({4, 4, 8, 8}, {1, 0, 0, 1}));
  // The plus icon at its cell's own size, so texels map one to one.
  push_icon(list, {{16, 16, 96, 96}, icon_uv(atlas, icon::kPlus), {0, 1, 0, 1}, {}, kNoClip});
  const std::vector<uint8_t> px = frame(r, list, {0.2f, 0.4f, 0.6f, 1});
  expect_near(at(px, 100, 4), {51, 102, 153, 255}, 1, "clear");
  expect_near(at(px, 8, 8), {255, 0, 0, 255}, 1, "rect inside");
  expect_near(at(px, 13, 8), {51, 102, 153, 255}, 1, "rect outside");
  expect_near(at(px, 64, 64), {0, 255, 0, 255}, 2, "icon centre");
  expect_near(at(px, 20, 20), {51, 102, 153, 255}, 1, "icon corner");
}

TEST_F(GoldenTest, ImageTintAndClip) {
  Renderer r = make_renderer(32, 32, blank_icon_atlas());
  const std::optional<ImageHandle> img = upload_image(r, {1, 1, {255, 128, 0, 255}});
  ASSERT_TRUE(img);
  DrawList list = new_draw_list();
  push_image(list, img->index, {{0, 0, 32, 32}, {0, 0, 1, 1}, {1, 1, 1, 1}, {}, {0, 0, 15.5f, 32}});
  const std::vector<uint8_t> px = frame(r, list, {0, 0, 0, 1});
  expect_near(at(px, 5, 16), {255, 128, 0, 255}, 1, "image");
  expect_near(at(px, 15, 16), {255, 128, 0, 255}, 1, "last column inside the clip");
  expect_near(at(px, 16, 16), {0, 0, 0, 255}, 0, "clipped");
}

TEST_F(GoldenTest, TextIsDrawnInsideItsClipOnly) {
  Renderer r = make_renderer(200, 40, blank_icon_atlas());
  DrawList list = new_draw_list();
  LayoutKey key = layout_text(text_, "Hello, world", 24, 600, FontFamily::Inter, false, false, 0);
  push_text(list, {std::move(key), {1, 1, 1, 1}, {0, 0, 60, 40}, {4, 4}});
  const std::vector<uint8_t> px = frame(r, list, {0, 0, 0, 1});
  int inside = 0, outside = 0;
  for (uint32_t y = 0; y < 40; ++y) {
    for (uint32_t x = 0; x < 200; ++x) {
      const int v = at(px, x, y)[0];
      (x < 60 ? inside : outside) += v > 0;
    }
  }
  EXPECT_GT(inside, 80);  // a few letters' worth of ink
  EXPECT_EQ(outside, 0);
}

TEST_F(GoldenTest, BlurWindowSoftensTheEdgeBelowIt) {
  Renderer r = make_renderer(64, 32, blank_icon_atlas());
  DrawList list = new_draw_list();
  push_rect(list, solid_rect({32, 0, 32, 32}, {1, 1, 1, 1}));  // white right half on black
  list.layer = 1;
  push_blur_window(list, solid_rect({16, 0, 32, 16}, {0, 0, 0, 1}));  // over the edge, top half only
  const std::vector<uint8_t> px = frame(r, list, {0, 0, 0, 1});
  // Below the window the edge stays sharp.
  EXPECT_EQ(at(px, 30, 24)[0], 0);
  EXPECT_EQ(at(px, 33, 24)[0], 255);
  // Inside it the pixels beside the edge take from both sides.
  const int left = at(px, 30, 8)[0], right = at(px, 33, 8)[0];
  EXPECT_GT(left, 10);
  EXPECT_LT(right, 245);
  EXPECT_LT(left, right);
  // Far from the edge inside the window the colour holds.
  EXPECT_LT(at(px, 17, 8)[0], 40);
}

TEST_F(GoldenTest, DemoSceneIsWrittenForViewing) {
  const IconAtlas atlas = load_icon_atlas();
  Renderer r = make_renderer(480, 320, atlas);
  const std::optional<ImageHandle> picture = upload_image(r, demo::demo_picture(96));
  ASSERT_TRUE(picture);
  DrawList list = new_draw_list();
  demo::build_demo_scene(list, text_, atlas, picture->index, 480, 320, 0);
  const std::vector<uint8_t> px = frame(r, list, {0, 0, 0, 1});
  // The page's gradient covers the clear colour everywhere.
  EXPECT_GT(at(px, 1, 1)[2], 10);
  EXPECT_GT(at(px, 478, 318)[2], 10);
  std::ofstream out(ORVL_BINARY_DIR "/orvl-render-demo-scene.pam", std::ios::binary);
  out << "P7\nWIDTH 480\nHEIGHT 320\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
  EXPECT_TRUE(static_cast<bool>(out));
}

}  // namespace
}  // namespace orvl
