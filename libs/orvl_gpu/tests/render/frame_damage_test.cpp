// Frames in which only part of the scene changes: the device shades again only the tiles whose inputs
// changed, and the picture must still be the one a full redraw gives, bit for bit.

#include <gtest/gtest.h>

#include <random>

#include "render_fixture.hpp"

namespace orvl {
namespace {

using namespace orvl::test;

// A launcher-like scene as data, so that a seeded sequence of small edits can be replayed on two renderers.
struct Element {
  enum Kind { Plain, Shadow, Arc, Icon, Image, Text, Blur } kind = Plain;
  uint8_t layer = 0;
  orvl::Rect box;
  Rgba color;
  float radius = 0;
  bool shown = true;
};

struct SceneModel {
  std::vector<Element> elements;
  float progress = 0.3f;  // a progress bar's filled share, on layer 1
};

constexpr uint32_t kWidth = 300, kHeight = 210;  // 5 x 4 tiles, the blur targets 3 x 2 and 2 x 1

SceneModel initial_scene(std::mt19937& rng) {
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  SceneModel m;
  m.elements.push_back({Element::Plain, 0, {0, 0, float(kWidth), float(kHeight)}, {0.06f, 0.07f, 0.09f, 1}, 0});
  for (int i = 0; i < 14; ++i) {
    const auto kind = static_cast<Element::Kind>(i % 6);
    const uint8_t layer = static_cast<uint8_t>(i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 2));
    const orvl::Rect box{uni(-20, kWidth - 20), uni(-20, kHeight - 20), uni(8, 90), uni(8, 60)};
    m.elements.push_back({kind, layer, box, {uni(0, 1), uni(0, 1), uni(0, 1), uni(0.4f, 1)}, uni(0, 14)});
  }
  m.elements.push_back({Element::Blur, 1, {0, 0, float(kWidth), 40}, {1, 1, 1, 1}, 0});
  m.elements.push_back({Element::Blur, 2, {80, 60, 140, 100}, {1, 1, 1, 0.9f}, 12});
  return m;
}

// One random edit of the kinds a launcher frame makes: something moves a little or far, fades, appears
// or disappears, or the progress bar advances.
void edit(SceneModel& m, std::mt19937& rng) {
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  Element& e = m.elements[rng() % m.elements.size()];
  switch (rng() % 6) {
    case 0: e.box.x += uni(-3, 3), e.box.y += uni(-3, 3); break;
    case 1: e.box.x = uni(-20, kWidth - 20), e.box.y = uni(-20, kHeight - 20); break;
    case 2: e.color.a = std::clamp(e.color.a + uni(-0.2f, 0.2f), 0.0f, 1.0f); break;
    case 3: e.shown = !e.shown; break;
    case 4: e.box.w = std::max(1.0f, e.box.w + uni(-10, 10)); break;
    default: m.progress = std::fmod(m.progress + 0.013f, 1.0f); break;
  }
}

class FrameDamageTest : public ::testing::Test {
 protected:
  void SetUp() override { text_ = new_text_engine({.system_fonts = false}); }

  // A picture every renderer of the test knows as image 0.
  void upload_picture(Renderer& r) {
    image::Rgba8Image img{12, 9, std::vector<uint8_t>(12 * 9 * 4)};
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    ASSERT_TRUE(upload_image(r, img).has_value());
  }

  DrawList build(const SceneModel& m) {
    DrawList list = new_draw_list();
    for (const Element& e : m.elements) {
      if (!e.shown) continue;
      list.layer = e.layer;
      switch (e.kind) {
        case Element::Plain: push_rect(list, solid_rect(e.box, e.color, e.radius)); break;
        case Element::Shadow: {
          RectIn r = solid_rect(e.box, e.color, e.radius);
          r.params.z = 10;  // a soft edge: the quad reaches 11 pixels beyond the box
          push_rect(list, r);
          break;
        }
        case Element::Arc: push_arc(list, {e.box.x, e.box.y}, e.box.h / 2, 0.3f, 4.0f, 3, e.color); break;
        case Element::Icon:
          push_icon(list, {e.box, {0, 0, 0.25f, 0.08f}, e.color, {e.radius * 0.1f, 0, 0, 0}, kNoClip});
          break;
        case Element::Image: push_image(list, 0, {e.box, {0, 0, 1, 1}, {1, 1, 1, e.color.a}, {e.radius, 0, 0, 0}, kNoClip}); break;
        case Element::Text: {
          LayoutKey key = layout_text(text_, "42% ready", 13, 400, FontFamily::Inter, false, false, 0);
          push_text(list, {std::move(key), e.color, {e.box.x, e.box.y, e.box.w + 40, e.box.h}, {e.box.x, e.box.y}});
          break;
        }
        case Element::Blur: push_blur_window(list, solid_rect(e.box, e.color, e.radius)); break;
      }
    }
    list.layer = 1;
    push_rect(list, solid_rect({20, 180, 260, 8}, {0.2f, 0.2f, 0.25f, 1}, 4));
    push_rect(list, solid_rect({20, 180, 260 * m.progress, 8}, {0.3f, 0.6f, 1, 1}, 4));
    return list;
  }

  TextEngine text_;
  IconAtlas atlas_ = blank_icon_atlas();
};

uint64_t shaded_tiles(const std::vector<wgpu::LogEntry>& log, uint64_t* total = nullptr) {
  uint64_t shaded = 0;
  for (const wgpu::LogEntry& e : log) {
    if (const auto* end = std::get_if<wgpu::LogEndPass>(&e)) {
      shaded += end->shaded_tiles;
      if (total) *total += end->tiles;
    }
  }
  return shaded;
}

// Also with a clear value that differs from frame to frame: no pass is then comparable with the one before
// as a whole, so what a frame keeps rests on the tiles' own inputs alone.
TEST_F(FrameDamageTest, RandomEditsShowWhatAFullRedrawShows) {
  struct Case {
    uint32_t seed;
    bool clear_changes;
  };
  for (const Case c : {Case{1u, false}, Case{2u, false}, Case{3u, true}}) {
    SCOPED_TRACE(testing::Message() << c.seed << (c.clear_changes ? " clear changes" : ""));
    std::mt19937 rng(c.seed);
    SceneModel model = initial_scene(rng);
    Renderer kept = make_renderer(kWidth, kHeight, atlas_);
    upload_picture(kept);
    kept.device.set_command_log(true);
    uint64_t shaded = 0, total = 0;
    for (int frame = 0; frame < 120; ++frame) {
      SCOPED_TRACE(frame);
      const int edits = static_cast<int>(rng() % 3);  // none now and then: a repeated frame
      for (int i = 0; i < edits; ++i) edit(model, rng);
      const DrawList list = build(model);
      const Rgba clear{0.1f, 0.1f, c.clear_changes && frame % 2 ? 0.1201f : 0.12f, 1};
      (void)kept.device.take_command_log();
      ASSERT_EQ(render_frame(kept, list, text_, clear), FrameOutcome::Drawn);
      if (frame > 0) shaded += shaded_tiles(kept.device.take_command_log(), &total);

      Renderer fresh = make_renderer(kWidth, kHeight, atlas_);
      upload_picture(fresh);
      ASSERT_EQ(render_frame(fresh, list, text_, clear), FrameOutcome::Drawn);
      ASSERT_EQ(kept.surface->last_presented().read_back(), fresh.surface->last_presented().read_back());
    }
    // Small edits leave most tiles as they were.
    if (!c.clear_changes) {
      EXPECT_LT(shaded * 2, total);
    }
  }
}

// The blur passes read a little around their own position: a change just across a tile edge of the texture
// they read must reach the tiles on the near side too. A small spot appears beside the scene's tile edges
// (x 128 and y 64 are edges of both the scene's and its half's tiles) under a full-window blur.
TEST_F(FrameDamageTest, ChangesBesideATileEdgeReachTheBlurOnBothSides) {
  struct Case {
    float x, y;
  };
  const Case cases[] = {{128, 20}, {129, 20}, {130, 20}, {126, 20}, {60, 64}, {60, 62}, {190, 66}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    auto scene = [&](bool spot) {
      DrawList list = new_draw_list();
      list.layer = 0;
      push_rect(list, solid_rect({0, 0, 256, 128}, {0.1f, 0.1f, 0.1f, 1}));
      if (spot) push_rect(list, solid_rect({c.x, c.y, 2, 2}, {1, 1, 1, 1}));
      list.layer = 1;
      push_blur_window(list, solid_rect({0, 0, 256, 128}, {1, 1, 1, 1}));
      return list;
    };
    Renderer kept = make_renderer(256, 128, atlas_);
    for (int i = 0; i < 4; ++i) render_frame(kept, scene(false), text_, {0, 0, 0, 1});
    ASSERT_EQ(render_frame(kept, scene(true), text_, {0, 0, 0, 1}), FrameOutcome::Drawn);
    Renderer fresh = make_renderer(256, 128, atlas_);
    ASSERT_EQ(render_frame(fresh, scene(true), text_, {0, 0, 0, 1}), FrameOutcome::Drawn);
    EXPECT_EQ(kept.surface->last_presented().read_back(), fresh.surface->last_presented().read_back());
  }
}

// A progress bar on the page (above the blurred background) moving frame by frame: the background and the
// blur chain are not shaded again, and of the window only the tiles around the bar's end.
TEST_F(FrameDamageTest, AMovingProgressBarShadesOnlyTheTilesItChanges) {
  Renderer r = make_renderer(kWidth, kHeight, atlas_);
  r.device.set_command_log(true);
  auto frame = [&](float progress) {
    SceneModel m;
    m.elements.push_back({Element::Plain, 0, {0, 0, float(kWidth), float(kHeight)}, {0.06f, 0.07f, 0.09f, 1}, 0});
    m.elements.push_back({Element::Plain, 0, {30, 30, 200, 100}, {0.5f, 0.2f, 0.7f, 1}, 20});
    m.elements.push_back({Element::Blur, 1, {0, 0, float(kWidth), 40}, {1, 1, 1, 1}, 0});
    m.progress = progress;
    (void)r.device.take_command_log();
    EXPECT_EQ(render_frame(r, build(m), text_, {0.1f, 0.1f, 0.12f, 1}), FrameOutcome::Drawn);
    return r.device.take_command_log();
  };
  for (int i = 0; i < 4; ++i) frame(0.5f);
  for (int i = 1; i <= 3; ++i) frame(0.5f + 0.01f * float(i));
  const std::vector<wgpu::LogEntry> log = frame(0.54f);
  const FrameLog passes = split_log(log);
  ASSERT_EQ(passes.passes.size(), 5u);
  for (std::size_t i = 0; i + 1 < passes.passes.size(); ++i) EXPECT_TRUE(passes.passes[i].begin.reused) << i;
  // The swap chain's texture last held the frame of three frames ago. Since then the bar's quad changed:
  // the three tiles it lies in (x 20 to about 160 of the row at y 128 to 191) are shaded, no other.
  EXPECT_EQ(shaded_tiles(log), 3u);
}

// The blur chain makes only what its windows show: when the whole page changes colour, the half, quarter
// and result targets shade again only the tile under a small window in the corner.
TEST_F(FrameDamageTest, TheBlurPassesShadeOnlyWhatTheWindowsSee) {
  Renderer r = make_renderer(520, 400, atlas_);  // half and result 260 x 200 (5 x 4 tiles), quarter 130 x 100
  r.device.set_command_log(true);
  auto frame = [&](Rgba page) {
    DrawList list = new_draw_list();
    list.layer = 0;
    push_rect(list, solid_rect({0, 0, 520, 400}, page));
    list.layer = 1;
    push_blur_window(list, solid_rect({4, 4, 40, 30}, {1, 1, 1, 1}, 6));
    (void)r.device.take_command_log();
    EXPECT_EQ(render_frame(r, list, text_, {0, 0, 0, 1}), FrameOutcome::Drawn);
    return r.device.take_command_log();
  };
  frame({0.2f, 0.3f, 0.4f, 1});
  const std::vector<wgpu::LogEntry> log = frame({0.6f, 0.3f, 0.2f, 1});
  std::vector<std::pair<std::string, uint32_t>> shaded;
  std::string target;
  for (const wgpu::LogEntry& e : log) {
    if (const auto* b = std::get_if<wgpu::LogBeginPass>(&e)) target = b->target;
    if (const auto* end = std::get_if<wgpu::LogEndPass>(&e)) shaded.emplace_back(target, end->shaded_tiles);
  }
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"orvel-blur-scene", 63}, {"orvel-blur-half", 1}, {"orvel-blur-quarter", 1}, {"orvel-blur-result", 1},
      {"surface-texture", 63}};
  EXPECT_EQ(shaded, expected);
}

}  // namespace
}  // namespace orvl
