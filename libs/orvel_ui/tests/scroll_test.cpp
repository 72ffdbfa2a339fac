// Scroll areas: wheel against last frame's limit, clamping when content shrinks, the thumb, hit clipping.
#include "harness.hpp"

namespace orvl::ui::test {
namespace {

class UiScrollTest : public UiTest {
 protected:
  static constexpr Rect kView{0, 0, 400, 300};
  // One frame of an area of the given content height; returns the offset begin_scroll_area handed out.
  float area(FrameInput in, float content_height, Rect view = kView, const std::function<void(Ui&, float)>& inner = {}) {
    float offset = -1;
    frame(in, [&](Ui& u) {
      offset = begin_scroll_area(u, "body", view);
      if (inner) inner(u, offset);
      end_scroll_area(u, "body", view.y - offset + content_height);
    });
    return offset;
  }
  const ScrollState& state() { return ui.scroll_states.at(widget_id("body")); }
};

TEST_F(UiScrollTest, WheelFramesAgainstTheLimitOfTheFrameBefore) {
  // One frame a row: input, content height, the offset handed out, the limit after the frame.
  struct Row {
    FrameInput in;
    float content;
    float offset, max_offset;
  };
  const Row rows[] = {
      {wheel(100, 100, 120), 350, 0, 50},   // first frame: limit still 0, the wheel is ignored
      {wheel(100, 100, 40), 350, 40, 50},
      {wheel(100, 100, 120), 350, 50, 50},  // clamped to the limit
      {wheel(100, 100, -120), 350, 0, 50},
      {wheel(100, 100, 45), 350, 45, 50},
      {wheel(500, 100, -45), 350, 45, 50},  // pointer outside the viewport
      {idle_at(100, 100), 320, 45, 20},     // content shrank: pulled back at the end of the frame
      {idle_at(100, 100), 320, 20, 20},
      {idle_at(100, 100), 200, 20, 0},      // shorter than the viewport
      {wheel(100, 100, 30), 200, 0, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(area(r.in, r.content), r.offset) << "frame " << i;
    EXPECT_EQ(state().max_offset, r.max_offset) << "frame " << i;
    EXPECT_LE(state().offset, state().max_offset);
  }
}

TEST_F(UiScrollTest, ModalOfAnEarlierFrameStopsTheWheelOutsideItsScope) {
  area(idle_at(0, 0), 600);
  frame(idle_at(0, 0), [](Ui& u) {
    begin_modal(u, {500, 100, 200, 200});
    end_modal(u);
  });
  EXPECT_EQ(area(wheel(100, 100, 60), 600), 0.0f);
  EXPECT_EQ(area(wheel(100, 100, 60), 600), 60.0f);  // the modal is gone
}

TEST_F(UiScrollTest, ThumbGeometry) {
  struct Case {
    Rect view;
    float content, offset, max, scale;
    std::optional<Rect> thumb;
  };
  const Case cases[] = {
      {{0, 0, 400, 300}, 600, 150, 300, 1, Rect{392, 77, 4, 146}},
      {{0, 0, 400, 28}, 600, 0, 572, 1, Rect{392, 4, 4, 20}},  // the minimum exceeds the track: fills it
      {{0, 0, 400, 24}, 600, 0, 576, 1, std::nullopt},
      {{0, 0, 400, 300}, 301, 0, 1, 1, std::nullopt},  // limit of one pixel
      {{10, 20, 400, 300}, 6000, 5700, 5700, 2, Rect{394, 20 + 8 + (284 - 48), 8, 48}},
  };
  for (const Case& c : cases) {
    const std::optional<Rect> got = scrollbar_thumb(c.view, c.content, c.offset, c.max, c.scale);
    ASSERT_EQ(got.has_value(), c.thumb.has_value()) << c.view.h;
    if (got) {
      EXPECT_TRUE(rect_near(*got, *c.thumb));
    }
  }
}

TEST_F(UiScrollTest, ThumbIsDrawnClippedToTheViewportAndClipRestored) {
  area(idle_at(0, 0), 600);
  area(wheel(10, 10, 150), 600);
  ASSERT_EQ(layer(0).rects.size(), 1u);
  const RectIn& thumb = layer(0).rects[0];
  EXPECT_TRUE(rect_near(thumb.rect, {392, 77, 4, 146}));
  EXPECT_EQ(thumb.bounds.x1, 400);
  EXPECT_EQ(thumb.bounds.y1, 300);
  EXPECT_FLOAT_EQ(thumb.fill.a, 0.45f);
  EXPECT_EQ(thumb.params.x, 2);
  EXPECT_EQ(ui.draw_list.clip_max.x, 1e9f);
  EXPECT_FALSE(ui.hit_clip);
}

TEST_F(UiScrollTest, ContentScrolledOutOfTheViewportIsNotHovered) {
  const Rect view{0, 100, 400, 300};
  area(idle_at(0, 0), 900, view);
  area(wheel(50, 200, 100), 900, view);
  // A widget laid out at content y 20..60 now sits at 20..60 on screen, above the viewport's top (100).
  bool hovered = true, visible = false;
  area(idle_at(50, 40), 900, view, [&](Ui& u, float o) {
    hovered = is_hovered(u, {0, view.y + 20 - o, 200, 40});
    visible = is_hovered(u, {0, view.y + 150 - o, 200, 40});
  });
  EXPECT_FALSE(hovered);
  area(idle_at(50, 160), 900, view, [&](Ui& u, float o) { visible = is_hovered(u, {0, view.y + 150 - o, 200, 40}); });
  EXPECT_TRUE(visible);
}

TEST_F(UiScrollTest, EndingAnUnknownAreaStillRestoresTheClip) {
  frame(idle_at(0, 0), [](Ui& u) {
    push_clip(u, {0, 0, 10, 10});
    u.hit_clip = Rect{0, 0, 10, 10};
    end_scroll_area(u, "never_opened", 100);
    EXPECT_FALSE(u.hit_clip);
    EXPECT_EQ(u.draw_list.clip_max.x, 1e9f);
    EXPECT_TRUE(u.draw_list.layers[0].rects.empty());
  });
}

}  // namespace
}  // namespace orvl::ui::test
