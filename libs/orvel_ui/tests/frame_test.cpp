// The frame cycle: what begin_frame resets, what end_frame rolls over, layers and the clip stack.
#include <cmath>
#include <limits>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

class UiFrameTest : public UiTest {};

// The table pins the sanitising rules: a finite positive scale and dt pass through unchanged, a
// zero, negative or NaN scale is replaced by the same small positive floor, and any negative or
// infinite dt becomes 0. The size sets both content_rect and screen_size whatever the scale.
TEST_F(UiFrameTest, BeginFrameTakesSizeAndSanitisesScaleAndDt) {
  struct Case {
    float scale, dt, want_scale, want_dt;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.5f, 0.05f, 1.5f, 0.05f}, {0.0f, 0.0f, 1.1920929e-7f, 0.0f}, {-2.0f, -0.1f, 1.1920929e-7f, 0.0f},
      {nan, nan, 1.1920929e-7f, 0.0f}, {2.0f, inf, 2.0f, 0.0f},     {1.0f, -inf, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // begin_frame is called directly rather than through frame() so the fields can be read before
    // end_frame, which closes each iteration so the next one starts a new frame.
    begin_frame(ui, moved(1, 1), 800, 600, c.scale, c.dt);
    EXPECT_EQ(ui.scale, c.want_scale) << c.scale;
    EXPECT_EQ(ui.dt, c.want_dt) << c.dt;
    EXPECT_TRUE(rect_near(ui.content_rect, {0, 0, 800, 600}));
    EXPECT_EQ(ui.screen_size.x, 800);
    EXPECT_EQ(ui.screen_size.y, 600);
    end_frame(ui);
  }
}

// end_frame copies the build's cursor_request into cursor_kind, and a frame that makes no request
// falls back to Default, so a widget must repeat its request every frame.
TEST_F(UiFrameTest, CursorRequestOfAFrameIsHandedOverAndThenReset) {
  frame(moved(5, 5), [](Ui& u) {
    u.cursor_request = window::CursorIcon::NotAllowed;
    u.cursor_request = window::CursorIcon::Pointer;  // the last write wins
  });
  EXPECT_EQ(ui.cursor_kind, window::CursorIcon::Pointer);
  frame(moved(5, 5));
  EXPECT_EQ(ui.cursor_kind, window::CursorIcon::Default);
}

// set_layer clamps any layer above the overlay down to kOverlayLayer (7 becomes kOverlayLayer),
// and end_frame puts the layer back to 0 even when the build left it on 1.
TEST_F(UiFrameTest, LayersClampAndEndFrameReturnsToThePage) {
  frame(idle_at(0, 0), [](Ui& u) {
    set_layer(u, 7);
    EXPECT_EQ(u.draw_list.layer, kOverlayLayer);
    reset_layer(u);
    EXPECT_EQ(u.draw_list.layer, 0u);
    set_layer(u, 1);
  });
  EXPECT_EQ(ui.draw_list.layer, 0u);
}

// push_clip intersects the rectangle with the current clip: x 10..110, y 20..70 with x 50..150, y
// 0..40 gives min (50, 20), max (110, 40); each pop restores the previous clip exactly, down to
// the ±1e9 base.
TEST_F(UiFrameTest, ClipStackNarrowsAndRestoresExactly) {
  frame(idle_at(0, 0), [](Ui& u) {
    push_clip(u, {10, 20, 100, 50});
    push_clip(u, {50, 0, 100, 40});
    EXPECT_EQ(u.draw_list.clip_min.x, 50);
    EXPECT_EQ(u.draw_list.clip_min.y, 20);
    EXPECT_EQ(u.draw_list.clip_max.x, 110);
    EXPECT_EQ(u.draw_list.clip_max.y, 40);
    // Disjoint: an empty clip, not a wrapped one.
    push_clip(u, {500, 500, 10, 10});
    // The intersection with x 500..510 keeps min.x at 500 but max.x at 110, so max ends below min
    // instead of being swapped into a valid box.
    EXPECT_LT(u.draw_list.clip_max.x, u.draw_list.clip_min.x);
    pop_clip(u);
    pop_clip(u);
    EXPECT_EQ(u.draw_list.clip_min.x, 10);
    EXPECT_EQ(u.draw_list.clip_max.y, 70);
    pop_clip(u);
    EXPECT_EQ(u.draw_list.clip_min.x, -1e9f);
    EXPECT_EQ(u.draw_list.clip_max.y, 1e9f);
    pop_clip(u);  // an empty stack is left alone
    EXPECT_EQ(u.draw_list.clip_min.x, -1e9f);
    push_clip(u, {1, 2, 3, 4});  // forgotten: the next frame repairs it
  });
  // begin_frame empties a clip stack left unbalanced by the previous frame and restores the ±1e9
  // base clip.
  begin_frame(ui, idle_at(0, 0), 800, 600, 1, 0);
  EXPECT_TRUE(ui.clip_stack.empty());
  EXPECT_EQ(ui.draw_list.clip_min.x, -1e9f);
  EXPECT_EQ(ui.draw_list.clip_max.x, 1e9f);
  end_frame(ui);
}

// A NaN in the current clip does not spread into the intersection; the pushed rectangle's own edge
// is taken instead.
TEST_F(UiFrameTest, ClipTakesTheRectangleWhereTheCurrentClipIsNaN) {
  frame(idle_at(0, 0), [](Ui& u) {
    u.draw_list.clip_min.x = std::numeric_limits<float>::quiet_NaN();
    push_clip(u, {5, 6, 7, 8});
    EXPECT_EQ(u.draw_list.clip_min.x, 5);
  });
}

// A popup or modal rectangle opened in one frame is seen as last_popup_rect / last_modal_rect,
// with modal_active, only in the very next frame, before anything is built. Rows 2 and 5 follow a
// building frame, while row 4 builds but sees nothing because row 3 did not.
TEST_F(UiFrameTest, ScopeRectanglesLastExactlyOneFrameLonger) {
  // One frame a row: whether the build opens a popup and a modal, and what that frame's widgets see of the
  // last frame before anything is built.
  struct Row {
    bool build;
    bool last_popup, last_modal, modal_active;
  };
  const Row rows[] = {
      {true, false, false, false},
      {false, true, true, true},  // no longer built: the last frame's scopes still block
      {false, false, false, false},
      {true, false, false, false},
      {true, true, true, true},
  };
  for (const Row& r : rows) {
    frame(idle_at(0, 0), [&](Ui& u) {
      EXPECT_EQ(u.last_popup_rect.has_value(), r.last_popup);
      EXPECT_EQ(u.last_modal_rect.has_value(), r.last_modal);
      EXPECT_EQ(u.modal_active, r.modal_active);
      if (r.build) {
        begin_popup(u, {10, 10, 50, 50});
        reset_layer(u);
        begin_modal(u, {100, 100, 200, 100});
        end_modal(u);
      }
    });
    // end_frame clears every current-frame scope field, so only the last_* copies survive.
    EXPECT_FALSE(ui.popup_rect || ui.modal_rect || ui.in_modal || ui.modal_drawn);
  }
}

// During the release frame active is still true, so a widget can act on the release; end_frame
// then clears active but leaves active_id and records the pointer in last_pointer.
TEST_F(UiFrameTest, ReleaseClearsTheHolderAfterTheFrameSawIt) {
  frame(press(5, 5), [](Ui& u) {
    u.active = true;
    u.active_id = 42;
  });
  EXPECT_TRUE(ui.active);
  frame(release(5, 5), [](Ui& u) { EXPECT_TRUE(u.active); });
  EXPECT_FALSE(ui.active);
  EXPECT_EQ(ui.active_id, 42u);
  EXPECT_EQ(ui.last_pointer.x, 5);
}

TEST_F(UiFrameTest, IconTableFollowsTheAtlas) {
  ASSERT_EQ(ui.icon_uvs.size(), kIconCount);
  EXPECT_FLOAT_EQ(ui.icon_uvs[0].u1, 0.25f);
  EXPECT_FLOAT_EQ(ui.icon_uvs[0].v1, 0.083333336f);
  EXPECT_FLOAT_EQ(ui.icon_uvs[45].u0, 0.25f);
  EXPECT_FLOAT_EQ(ui.icon_uvs[45].v0, 0.9166667f);
  EXPECT_EQ(ui.theme.name, "TARSEL dark");
}

}  // namespace
}  // namespace orvl::ui::test
