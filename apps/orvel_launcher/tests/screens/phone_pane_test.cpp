// The phone pane as draw lists: when it slides in, how much of the width it leaves the catalog, the
// split bounds, the embedded window's rectangle and visibility, the status texts, and its buttons.
#include <algorithm>
#include <cmath>

#include "screens_fixture.hpp"
#include "screens/catalog_body.hpp"
#include "screens/phone_pane.hpp"

namespace orvl::screens::test {
namespace {

using launcher::ActionKind;

class PhonePaneTest : public ScreensTest {
 protected:
  // The connection comes after a frame without it, as in the program: the pane's transition starts hidden.
  void connect_phone() {
    frame(no_pointer());
    state.device = phone("R58N12ABCDE");
    state.mirror_serial = "R58N12ABCDE";
  }
  // The left edge of the cards, which tells how wide the body was laid out.
  float card_left() const {
    for (const RectIn& r : ui.draw_list.layers[ui::kPageLayer].rects)
      if (std::abs(r.rect.h - kCardHeight * scale) < 0.01f && r.border.a > 0) return r.rect.x;
    return -1;
  }
  // The pane's buttons, top row first and left to right in each: its rectangles 30 or 26 high with the
  // buttons' 7-pixel rounding, right of the body.
  std::vector<RectIn> pane_buttons(float pane_left) const {
    std::vector<RectIn> out;
    for (const RectIn& r : ui.draw_list.layers[ui::kPageLayer].rects)
      if (r.rect.x > pane_left && r.params.x == 7 && (r.rect.h == 30 || r.rect.h == 26)) out.push_back(r);
    std::sort(out.begin(), out.end(), [](const RectIn& a, const RectIn& b) {
      return a.rect.y != b.rect.y ? a.rect.y < b.rect.y : a.rect.x < b.rect.x;
    });
    return out;
  }
  float body_width_for(float card_x) const {
    // Inverse of the column rule for bodies wide enough to centre the 720-wide column.
    return 2 * card_x + 720 * scale;
  }
};

TEST_F(PhonePaneTest, SplitBoundsFollowTheWindowWidth) {
  struct Case {
    float window, scale, lo, hi;
  };
  const Case cases[] = {
      {1000, 1, 0.44f, 0.75f},
      {2000, 1, 0.42f, 0.82f},  // 1 - 250 / 2000 = 0.875 is capped
      {700, 1, 0.62857f, 0.67857f},  // lo + 0.05 outweighs 1 - 250 / W
      {600, 1, 0.7f, 0.75f},
      {2000, 2, 0.44f, 0.75f},  // the same window in logical pixels
  };
  for (const Case& c : cases) {
    const SplitBounds b = split_bounds(c.window, c.scale);
    EXPECT_NEAR(b.lo, c.lo, 1e-4f) << c.window;
    EXPECT_NEAR(b.hi, c.hi, 1e-4f) << c.window;
    EXPECT_LE(b.lo, b.hi);
  }
}

TEST_F(PhonePaneTest, SlidesInAndLeavesTheBodyItsShare) {
  width = 1800;
  connect_phone();
  state.mirror_running = true;
  frame(no_pointer());
  // The first frame: the pane has only started; the mirror window stays hidden until it is nearly in.
  EXPECT_FALSE(state.pane_rect.visible);
  EXPECT_TRUE(shows("Connecting live stream\xe2\x80\xa6"));
  float last_body = 1800;
  bool narrowed = false;
  for (int i = 0; i < 60; ++i) {
    frame(no_pointer());
    const float body = body_width_for(card_left());
    EXPECT_LE(body, last_body + 0.01f) << "frame " << i << ": the body only narrows while the pane comes in";
    narrowed |= body < last_body;
    last_body = body;
  }
  EXPECT_TRUE(narrowed);
  // Fully in: the pane takes 1 - 0.66 of the width.
  EXPECT_NEAR(last_body, 1800 - std::round(0.34f * 1800), 0.5f);
  EXPECT_TRUE(state.pane_rect.visible);
  EXPECT_TRUE(shows("LIVE \xc2\xb7 60fps"));
  EXPECT_FALSE(shows("Connecting live stream\xe2\x80\xa6"));
  EXPECT_TRUE(shows("PIXEL 10"));
  // The embedded window lies inside the pane, right of the body.
  EXPECT_GE(state.pane_rect.x, static_cast<int32_t>(last_body));
  EXPECT_GT(state.pane_rect.width, 0);
  EXPECT_GT(state.pane_rect.height, state.pane_rect.width);
}

TEST_F(PhonePaneTest, NarrowWindowNeverShowsThePane) {
  width = 679;
  connect_phone();
  settle(no_pointer(), 60);
  EXPECT_FALSE(state.pane_rect.visible);
  EXPECT_FALSE(shows("PIXEL 10"));
  EXPECT_FLOAT_EQ(card_left(), 26);
  // Widening past the limit slides it in.
  width = 1000;
  settle(no_pointer(), 60);
  EXPECT_TRUE(shows("PIXEL 10"));
}

TEST_F(PhonePaneTest, StoredRatioIsHeldInsideTheBounds) {
  width = 1000;
  connect_phone();
  state.split_ratio = 0.9f;
  settle(no_pointer(), 60);
  EXPECT_FLOAT_EQ(state.split_ratio, 0.75f);
}

TEST_F(PhonePaneTest, StatusAndScreenMessagePerSituation) {
  width = 1200;
  connect_phone();
  settle(no_pointer(), 60);
  EXPECT_TRUE(shows("Starting scrcpy\xe2\x80\xa6"));
  EXPECT_TRUE(shows("Connecting live stream\xe2\x80\xa6"));
  state.mirror_running = true;
  frame(no_pointer());
  EXPECT_TRUE(shows("LIVE \xc2\xb7 60fps"));
  // Unplugged: the pane slides out saying so, and the embedded window hides at once.
  state.device.reset();
  frame(no_pointer());
  EXPECT_FALSE(state.pane_rect.visible);
  EXPECT_TRUE(shows("Disconnecting\xe2\x80\xa6"));
  EXPECT_TRUE(shows("PHONE VIEW"));
  settle(no_pointer(), 60);
  EXPECT_FALSE(shows("PHONE VIEW"));
}

TEST_F(PhonePaneTest, EmbeddedWindowHidesWhileADialogIsOpen) {
  width = 1200;
  connect_phone();
  state.mirror_running = true;
  settle(no_pointer(), 60);
  ASSERT_TRUE(state.pane_rect.visible);
  state.uninstall_app_id = "dev.orvl.quill";
  frame(no_pointer());
  EXPECT_FALSE(state.pane_rect.visible);
  state.uninstall_app_id.reset();
  frame(no_pointer());
  EXPECT_TRUE(state.pane_rect.visible);
}

TEST_F(PhonePaneTest, UnauthorizedPhoneGetsNoPane) {
  width = 1200;
  state.device = phone("R58N12ABCDE", "unauthorized");
  state.mirror_serial = "R58N12ABCDE";
  settle(no_pointer(), 60);
  EXPECT_FALSE(shows("PIXEL 10"));
}

TEST_F(PhonePaneTest, ButtonsSendKeysOnceThePaneIsIn) {
  width = 1200;
  connect_phone();
  state.mirror_running = true;
  settle(no_pointer(), 60);
  const struct {
    const char* label;
    ActionKind kind;
    uint32_t key;
  } cases[] = {{"Back", ActionKind::PhoneKey, 4},     {"Home", ActionKind::PhoneKey, 3},
               {"Recents", ActionKind::PhoneKey, 187}, {"Vol -", ActionKind::PhoneKey, 25},
               {"Vol +", ActionKind::PhoneKey, 24},    {"Rotate", ActionKind::RotatePhone, 0},
               {"Power", ActionKind::PhoneKey, 26}};
  frame(no_pointer());
  const std::vector<RectIn> buttons = pane_buttons(1200 - 408);
  ASSERT_EQ(buttons.size(), std::size(cases));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Rect r = buttons[i].rect;
    const launcher::ActionList actions = click(r.x + r.w / 2, r.y + r.h / 2);
    ASSERT_EQ(actions.size(), 1u) << cases[i].label;
    EXPECT_EQ(actions[0].kind, cases[i].kind) << cases[i].label;
    EXPECT_EQ(actions[0].key_code, cases[i].key) << cases[i].label;
  }
}

TEST_F(PhonePaneTest, ButtonsAreDeadWhileThePaneIsStillComingIn) {
  width = 1200;
  connect_phone();
  // A tenth of a second in, the pane is about 70 % of the way.
  for (int i = 0; i < 3; ++i) frame(no_pointer());
  dt = 0;  // held there while the click is tried
  const std::vector<RectIn> buttons = pane_buttons(600);
  ASSERT_EQ(buttons.size(), 7u);
  const Rect home = buttons[1].rect;
  const launcher::ActionList actions = click(home.x + home.w / 2, home.y + home.h / 2);
  EXPECT_TRUE(actions.empty());
  // Drawn as disabled: the panel's fill.
  EXPECT_EQ(pane_buttons(600)[1].fill.r, ui.theme.panel.r);
}

}  // namespace
}  // namespace orvl::screens::test
