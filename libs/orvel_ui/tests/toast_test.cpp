// The toast stack: pushing, slots, the live cap, countdown, pause, close, swipe, geometry, the spring.
#include <cmath>
#include <limits>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

class UiToastTest : public UiTest {
 protected:
  ToastList list;
  Rect area{0, 0, 800, 600};
  void draw(FrameInput in) {
    frame(in, [&](Ui& u) {
      set_layer(u, kOverlayLayer);
      draw_toasts(u, list, area);
      set_layer(u, 0);
    });
  }
  // Settled position of the newest toast at scale 1 in an 800 x 600 window: 360 wide, 68 high.
  static constexpr Rect kNewest{424, 516, 360, 68};
  Point on_newest() const { return {kNewest.x + 40, kNewest.y + 50}; }
  Point on_close() const { return {kNewest.x + 360 - 10 - 14, kNewest.y + 8 + 14}; }
};

TEST_F(UiToastTest, PushMergesARepeatOfTheNewestLiveToast) {
  const Rgba c{1, 0, 0, 1};
  EXPECT_EQ(push_toast(list, "Synced", "12 apps", c), 0u);
  list.toasts[0].elapsed = 2.0f;
  EXPECT_EQ(push_toast(list, "Synced", "12 apps", c), 0u);  // merged: countdown restarts
  EXPECT_EQ(list.toasts.size(), 1u);
  EXPECT_EQ(list.toasts[0].elapsed, 0.0f);
  EXPECT_EQ(list.next_id, 2u);
  EXPECT_EQ(push_toast(list, "Synced", "13 apps", c), 2u);
  EXPECT_EQ(push_toast(list, "Synced", "12 apps", c), 3u);  // not the newest: a toast of its own
  list.toasts.back().dismissed = true;
  EXPECT_EQ(push_toast(list, "Synced", "12 apps", c), 4u);  // the first copy is leaving: added again
  EXPECT_EQ(list.toasts.size(), 4u);
  EXPECT_EQ(list.toasts.back().duration, 3.2f);
}

TEST_F(UiToastTest, NewToastTakesTheLowestFreeSlot) {
  // One push a frame, faster than toasts leave: no two live toasts ever share a slot, and while the list
  // holds at most eight toasts no two share one at all.
  for (int i = 0; i < 12; ++i) {
    push_toast(list, "t" + std::to_string(i), "", {});
    draw(idle_at(0, 0));
    for (std::size_t a = 0; a < list.toasts.size(); ++a)
      for (std::size_t b = a + 1; b < list.toasts.size(); ++b) {
        const Toast &ta = list.toasts[a], &tb = list.toasts[b];
        if ((!ta.dismissed && !tb.dismissed) || list.toasts.size() <= kToastSlots) {
          EXPECT_NE(ta.slot, tb.slot) << "after push " << i;
        }
      }
  }
  // Id 8 would share slot 0 with id 0 under id mod 8; once toast 0 is gone its slot is reused first.
  ToastList l;
  for (int i = 0; i < 8; ++i) push_toast(l, "x" + std::to_string(i), "", {});
  l.toasts.erase(l.toasts.begin() + 3);
  push_toast(l, "new", "", {});
  EXPECT_EQ(l.toasts.back().slot, 3u);
  EXPECT_EQ(l.toasts.back().id, 8u);
}

TEST_F(UiToastTest, LiveCapDismissesTheOldest) {
  for (int i = 0; i < 4; ++i) push_toast(list, "t" + std::to_string(i), "m", {});
  draw(idle_at(0, 0));
  ASSERT_EQ(list.toasts.size(), 4u);
  EXPECT_TRUE(list.toasts[0].dismissed);
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(list.toasts[i].dismissed);
  // It sinks out over 0.2 s and is pruned by the next draw after that.
  for (int i = 0; i < 13; ++i) draw(idle_at(0, 0));
  EXPECT_EQ(list.toasts.size(), 3u);
  EXPECT_EQ(list.toasts[0].title, "t1");
}

TEST_F(UiToastTest, CountdownAndProgressLine) {
  push_toast(list, "Done", "ok", ui.theme.success);
  dt = 0.1f;
  draw(idle_at(0, 0));
  // The progress line is the last rect; fresh it spans w - 2 x radius_lg less the first frame's share.
  const RectIn line = layer(kOverlayLayer).rects.back();
  EXPECT_NEAR(line.rect.w, 336 * (1 - 0.1f / 3.2f), 1e-3f);
  EXPECT_NEAR(line.rect.x - list.toasts[0].spring_y * 0 - 424, 12, 1e-3f);
  EXPECT_EQ(line.rect.h, 1);
  // Half the accent's alpha, faded like the accent bar (the fourth rect) while the toast enters.
  const RectIn bar = layer(kOverlayLayer).rects[3];
  EXPECT_EQ(bar.fill.g, ui.theme.success.g);
  EXPECT_LT(bar.fill.a, 1.0f);
  EXPECT_FLOAT_EQ(line.fill.a, 0.5f * bar.fill.a);
  EXPECT_EQ(line.fill.g, ui.theme.success.g);
  for (int i = 0; i < 31; ++i) draw(idle_at(0, 0));
  EXPECT_FALSE(list.toasts[0].dismissed);
  draw(idle_at(0, 0));  // 3.3 s
  EXPECT_TRUE(list.toasts[0].dismissed);
  EXPECT_GT(list.toasts[0].exit, 0.0f);  // the exit starts in the same frame
}

TEST_F(UiToastTest, RestingPointerPausesAndRevealsTheCloseButton) {
  push_toast(list, "Done", "ok", {});
  for (int i = 0; i < 30; ++i) draw(idle_at(0, 0));  // settle; 0.5 s counted
  const float counted = list.toasts[0].elapsed;
  const Point p = on_newest();
  const WidgetId close = widget_id("toast_x0");
  struct Row {
    FrameInput in;
    float reveal;
  };
  const float step = 1.0f - std::exp(-18.75f / 60);
  const Row rows[] = {
      {moved(p.x, p.y), step},  // inside last frame's toast area: hovered at once
      {moved(p.x, p.y), step + (1 - step) * step},
      {moved(p.x, p.y), 1 - (1 - step) * (1 - step) * (1 - step)},
  };
  for (const Row& r : rows) {
    draw(r.in);
    EXPECT_NEAR(*anim_value(ui, close, static_cast<uint8_t>(AnimChannel::Reveal)), r.reveal, 1e-5f);
  }
  EXPECT_EQ(list.toasts[0].elapsed, counted);
  // Close button: press and release on it dismisses.
  const Point c = on_close();
  draw(moved(c.x, c.y));
  EXPECT_EQ(ui.cursor_kind, window::CursorIcon::Pointer);
  draw(press(c.x, c.y));
  EXPECT_FALSE(list.toasts[0].dismissed);
  draw(release(c.x, c.y));
  EXPECT_TRUE(list.toasts[0].dismissed);
}

TEST_F(UiToastTest, SwipeDismissesPastAThirdAndGlidesBackBelow) {
  struct Case {
    float drag;  // share of the width
    bool dismissed;
  };
  for (const Case c : {Case{0.4f, true}, Case{0.3f, false}, Case{-0.3f, false}}) {
    list = {};
    ui = new_ui(blank_atlas(), {.system_fonts = false});
    push_toast(list, "Swipe", "me", {});
    for (int i = 0; i < 30; ++i) draw(idle_at(0, 0));
    const Point p = on_newest();
    const float dx = c.drag * 360;
    draw(moved(p.x, p.y));
    draw(press(p.x, p.y));
    draw(hold(p.x + dx, p.y));
    EXPECT_NEAR(list.toasts[0].drag_x, std::max(dx, 0.0f), 1e-3f);
    const WidgetId close = widget_id("toast_x0");
    const float reveal = *anim_value(ui, close, static_cast<uint8_t>(AnimChannel::Reveal));
    draw(release(p.x + dx, p.y));
    if (c.dismissed) {
      // Let go over the card: it is leaving, so its close button fades out at once instead of on.
      EXPECT_NEAR(*anim_value(ui, close, static_cast<uint8_t>(AnimChannel::Reveal)), reveal * std::exp(-18.75f / 60),
                  1e-5f);
    }
    draw(idle_at(0, 0));
    EXPECT_EQ(list.toasts[0].dismissed, c.dismissed) << c.drag;
    if (!c.dismissed && c.drag > 0) {
      // Springs back by exp(-18.75 / 60) = 0.7316 a frame and snaps to 0 under half a pixel.
      const float before = list.toasts[0].drag_x;
      draw(idle_at(0, 0));
      EXPECT_NEAR(list.toasts[0].drag_x / before, 0.7316f, 1e-4f);
      for (int i = 0; i < 40; ++i) draw(idle_at(0, 0));
      EXPECT_EQ(list.toasts[0].drag_x, 0.0f);
    }
  }
}

TEST_F(UiToastTest, CardLayoutOnTheOverlayLayer) {
  push_toast(list, "Installed Notes", "Version 1.4.0 is ready", ui.theme.success);
  const Point p = on_close();
  for (int i = 0; i < 40; ++i) draw(moved(p.x, p.y));  // settled, close button revealed and hovered
  const Rect R = kNewest;
  const DrawLayer& l = layer(kOverlayLayer);
  for (uint64_t below = 0; below < kOverlayLayer; ++below) EXPECT_TRUE(layer(below).rects.empty());
  ASSERT_EQ(l.blurs.size(), 1u);  // frosted
  ASSERT_EQ(l.rects.size(), 6u);  // two shadows, card, accent bar, close square, progress line
  EXPECT_TRUE(rect_near(l.rects[2].rect, R, 0.01f));
  EXPECT_EQ(l.rects[2].params.x, 12);
  EXPECT_TRUE(rect_near(l.rects[3].rect, {R.x + 10, R.y + 12, 3, 44}, 0.01f));
  EXPECT_EQ(l.rects[3].fill.g, ui.theme.success.g);
  EXPECT_EQ(l.rects[3].params.x, 1.5f);
  const Rect square{R.x + 360 - 10 - 28, R.y + 8, 28, 28};
  EXPECT_TRUE(rect_near(l.rects[4].rect, square, 0.01f));
  EXPECT_EQ(l.rects[4].params.x, 8);
  ASSERT_EQ(l.icons.size(), 1u);
  EXPECT_TRUE(rect_near(l.icons[0].rect, {square.x + 7, square.y + 7, 14, 14}, 0.01f));
  EXPECT_EQ(l.icons[0].uv.u0, ui.icon_uvs[icon::kClose].u0);
  EXPECT_EQ(l.icons[0].uv.v0, ui.icon_uvs[icon::kClose].v0);
  EXPECT_EQ(l.icons[0].tint.r, ui.theme.text_muted.r);
  ASSERT_EQ(l.texts.size(), 2u);
  EXPECT_NEAR(l.texts[0].origin.x, R.x + 24, 0.01f);
  EXPECT_NEAR(l.texts[0].origin.y, R.y + 12, 0.01f);
  EXPECT_EQ(l.texts[0].key.size, quantize_font_size(15));
  EXPECT_EQ(l.texts[0].key.weight, 500);
  EXPECT_NEAR(l.texts[1].origin.y, R.y + 38, 0.01f);
  EXPECT_EQ(l.texts[1].key.size, quantize_font_size(14));
  EXPECT_EQ(l.texts[1].color.r, ui.theme.text_muted.r);
  EXPECT_NEAR(l.texts[0].clip.w, 360 - 10 - 28 - 4 - 24, 0.01f);
  // Paused under the pointer: the progress line keeps its full length less the time before the hover.
  EXPECT_GT(l.rects[5].rect.w, 336 * 0.9f);
  EXPECT_EQ(ui.cursor_kind, window::CursorIcon::Pointer);
  EXPECT_EQ(ui.draw_list.layer, 0u);
}

TEST_F(UiToastTest, AHoldEndsWithTheToastThatWasPressed) {
  push_toast(list, "held", "", {});
  for (int i = 0; i < 30; ++i) draw(idle_at(0, 0));
  const Point p = on_newest();
  draw(moved(p.x, p.y));
  draw(press(p.x, p.y));
  ASSERT_TRUE(list.toasts[0].held);
  // Three newer toasts push the held one out under the cap; it leaves and is pruned while the button
  // stays down.
  for (int i = 0; i < 3; ++i) push_toast(list, "n" + std::to_string(i), "", {});
  draw(hold(p.x, p.y));
  EXPECT_TRUE(list.toasts[0].dismissed);
  EXPECT_FALSE(ui.active);
  for (int i = 0; i < 20; ++i) draw(hold(p.x, p.y));
  ASSERT_EQ(list.toasts.size(), 3u);
  // The next toast takes the freed slot 0 (the ids "toast0" and "toast_x0"); the old press does not drag it.
  push_toast(list, "successor", "", {});
  ASSERT_EQ(list.toasts.back().slot, 0u);
  for (int i = 1; i <= 10; ++i) draw(hold(p.x + 20.0f * static_cast<float>(i), p.y));
  draw(release(p.x + 220, p.y));
  EXPECT_EQ(list.toasts.back().drag_x, 0.0f);
  EXPECT_FALSE(list.toasts.back().dismissed);
}

TEST_F(UiToastTest, AHeldCloseButtonDoesNotCloseTheToastThatTakesItsSlot) {
  push_toast(list, "first", "", {});
  const Point c = on_close();
  for (int i = 0; i < 30; ++i) draw(moved(c.x, c.y));  // settled and revealed
  draw(press(c.x, c.y));
  ASSERT_TRUE(holds_pointer(ui, widget_id("toast_x0")));
  // Pruned by its owner while the button is down; a new toast appears in the same place and slot.
  list.toasts.clear();
  push_toast(list, "second", "", {});
  for (int i = 0; i < 30; ++i) draw(hold(c.x, c.y));
  draw(release(c.x, c.y));
  ASSERT_EQ(list.toasts.size(), 1u);
  EXPECT_EQ(list.toasts[0].slot, 0u);
  EXPECT_FALSE(list.toasts[0].dismissed);
  // Its own press and release close it.
  draw(press(c.x, c.y));
  draw(release(c.x, c.y));
  EXPECT_TRUE(list.toasts[0].dismissed);
}

TEST_F(UiToastTest, FadesWhileSwipedAndWhileEntering) {
  push_toast(list, "Swipe", "me", {});
  dt = 0.12f;  // half the entry: eased 1 - 0.5^3
  draw(idle_at(0, 0));
  EXPECT_NEAR(layer(kOverlayLayer).rects[2].fill.a, 0.8f * 0.875f, 1e-5f);
  dt = 1.0f / 60;
  for (int i = 0; i < 30; ++i) draw(idle_at(0, 0));
  const Point p = on_newest();
  draw(moved(p.x, p.y));
  draw(press(p.x, p.y));
  draw(hold(p.x + 90, p.y));  // a quarter of the width
  EXPECT_NEAR(layer(kOverlayLayer).rects[2].fill.a, 0.8f * 0.75f, 1e-5f);
  const float elapsed = list.toasts[0].elapsed;
  draw(hold(p.x + 100, p.y));  // the card is placed with the offset the frame starts with
  EXPECT_NEAR(layer(kOverlayLayer).rects[2].rect.x, kNewest.x + 90, 0.01f);
  EXPECT_EQ(list.toasts[0].elapsed, elapsed);  // dragging pauses the countdown
}

TEST_F(UiToastTest, WidthFollowsTheWindow) {
  struct Case {
    float window_w, scale, area_w, want_w;
  };
  const Case cases[] = {{800, 1, 800, 360}, {600, 1, 500, 468}, {1600, 2, 1600, 720}, {1200, 2, 1000, 936}};
  for (const Case& c : cases) {
    list = {};
    width = c.window_w;
    scale = c.scale;
    area = {0, 0, c.area_w, 400};
    push_toast(list, "W", "w", {});
    draw(idle_at(-1, -1));
    // The panel is the third rect (after two shadows) of the newest toast.
    const RectIn& panel = layer(kOverlayLayer).rects[2];
    EXPECT_FLOAT_EQ(panel.rect.w, c.want_w);
    EXPECT_FLOAT_EQ(panel.rect.x + panel.rect.w, c.area_w - 16 * c.scale);
    EXPECT_FLOAT_EQ(panel.rect.h, 68 * c.scale);
  }
}

TEST_F(UiToastTest, StackGrowsUpwardAndClosesGaps) {
  push_toast(list, "a", "", {});
  push_toast(list, "b", "", {});
  for (int i = 0; i < 60; ++i) draw(idle_at(0, 0));
  EXPECT_NEAR(list.toasts[1].spring_y, 516, 0.01f);
  EXPECT_NEAR(list.toasts[0].spring_y, 516 - 76, 0.01f);
  list.toasts[1].dismissed = true;  // the newest leaves: the older one moves down into its place
  for (int i = 0; i < 60; ++i) draw(idle_at(0, 0));
  ASSERT_EQ(list.toasts.size(), 1u);
  EXPECT_NEAR(list.toasts[0].spring_y, 516, 0.01f);
}

TEST_F(UiToastTest, SpringStepsAreBoundedAndBadFrameTimesCountAsZero) {
  struct Case {
    float dt;
    uint32_t steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{0, 1}, {1.0f / 240, 1}, {1.0f / 60, 4}, {0.1f, 24}, {nan, 1}, {-1, 1}, {inf, kMaxSpringSteps},
                        {1e30f, kMaxSpringSteps}};
  for (const Case& c : cases) EXPECT_EQ(spring_steps(c.dt), c.steps) << c.dt;
  // A toast pushed aside and then a frame with a broken clock: nothing turns NaN, nothing is dismissed.
  push_toast(list, "a", "", {});
  draw(idle_at(0, 0));
  for (float bad : {nan, inf, -inf, -5.0f}) {
    dt = bad;
    draw(idle_at(0, 0));
    EXPECT_TRUE(std::isfinite(list.toasts[0].spring_y));
    EXPECT_FALSE(list.toasts[0].dismissed);
  }
  // A very long frame (above what the application allows) leaves the spring settled, not exploded.
  list.toasts[0].spring_y = 0;
  dt = 50;
  draw(idle_at(0, 0));
  EXPECT_NEAR(list.toasts[0].spring_y, 516, 1.0f);
}

}  // namespace
}  // namespace orvl::ui::test
