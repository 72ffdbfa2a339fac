// The header's pill in its two looks, the bridge card for each phone situation, and the battery gauge's
// colours and minimum bar.
#include <algorithm>
#include <cmath>

#include "screens_fixture.hpp"
#include "screens/battery_gauge.hpp"
#include "screens/catalog_body.hpp"

namespace orvl::screens::test {
namespace {

using launcher::ActionKind;

TEST_F(ScreensTest, HeaderPillSyncsOrOffersTheUpdate) {
  struct Case {
    std::optional<std::string> update;
    const char* label;
    const char* second_line;
    ActionKind click;
  };
  const Case cases[] = {{std::nullopt, "Check Sync", "v0.3.0", ActionKind::CheckSync},
                        {"0.4.1", "Update", "v0.4.1", ActionKind::OpenLauncherUpdate}};
  for (const Case& c : cases) {
    state.update_version = c.update;
    frame(no_pointer());
    EXPECT_TRUE(shows(c.label));
    EXPECT_TRUE(shows(c.second_line));
    // The pill sits 24 from the right edge, 118 wide, in the middle of the header.
    const launcher::ActionList actions = click(width - 24 - 59, 30);
    ASSERT_EQ(actions.size(), 1u) << c.label;
    EXPECT_EQ(actions[0].kind, c.click);
  }
}

TEST_F(ScreensTest, HeaderPillTooltipAfterRestingOnIt) {
  settle(pointer_at(width - 24 - 59, 30), 45);
  EXPECT_TRUE(shows("Sync app catalog & check for ORVL Launcher updates"));
}

// The bridge card's status dot: the 8-pixel disc on its picture's corner, one layer above the picture so
// the picture (drawn after the rectangles of its own layer) does not hide it.
std::optional<Rgba> status_dot(const ui::Ui& ui) {
  for (const RectIn& r : ui.draw_list.layers[ui::kPopupLayer].rects)
    if (r.rect.w == 8 && r.rect.h == 8 && r.params.x == 4) return r.fill;
  return std::nullopt;
}

TEST_F(ScreensTest, BridgeCardForEachPhoneSituation) {
  struct Case {
    const char* what;
    std::optional<AndroidDevice> device;
    bool mirrored;
    const char* title;
    Rgba ui::Theme::*dot;
    bool connect, disconnect;
  };
  const Case cases[] = {
      {"no phone", std::nullopt, false, "No phone connected", &ui::Theme::text_dim, false, false},
      {"unauthorized", phone("R58N12ABCDE", "unauthorized"), false, "Pixel 10", &ui::Theme::warning, false, false},
      {"usable, not mirrored", phone("R58N12ABCDE"), false, "Pixel 10", &ui::Theme::warning, true, false},
      {"mirrored", phone("R58N12ABCDE"), true, "Pixel 10", &ui::Theme::success, false, true},
  };
  width = 600;  // no phone pane
  for (const Case& c : cases) {
    state.device = c.device;
    state.mirror_serial.reset();
    if (c.mirrored) state.mirror_serial = c.device->serial;
    frame(no_pointer());
    EXPECT_TRUE(shows(c.title)) << c.what;
    EXPECT_EQ(shows("Connect"), c.connect) << c.what;
    EXPECT_EQ(shows("Disconnect"), c.disconnect) << c.what;
    EXPECT_TRUE(shows("Refresh")) << c.what;
    const std::optional<Rgba> dot = status_dot(ui);
    ASSERT_TRUE(dot.has_value()) << c.what;
    EXPECT_EQ(dot->g, (ui.theme.*c.dot).g) << c.what;
    EXPECT_EQ(shows("On battery  \xc2\xb7  ID \xe2\x80\xa6""ABCDE"), c.device.has_value()) << c.what;
  }
}

TEST_F(ScreensTest, BridgeButtonsAskForTheirActions) {
  width = 600, height = 900;  // tall enough to show the bridge card below the two cards
  state.device = phone("R58N12ABCDE");
  frame(no_pointer());
  const TextDraw* connect = text("Connect");
  ASSERT_NE(connect, nullptr);
  launcher::ActionList actions = click(connect->clip.x + connect->clip.w / 2, connect->clip.y + connect->clip.h / 2);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, ActionKind::ConnectPhone);
  EXPECT_EQ(actions[0].text_arg, "R58N12ABCDE");

  const TextDraw* refresh = text("Refresh");
  ASSERT_NE(refresh, nullptr);
  actions = click(refresh->clip.x + refresh->clip.w / 2, refresh->clip.y + refresh->clip.h / 2);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, ActionKind::RefreshDevices);
}

TEST_F(ScreensTest, BridgeCardSitsBelowTheLastCard) {
  for (std::size_t apps : {0u, 1u, 2u}) {
    state.apps.resize(apps);
    frame(no_pointer());
    const TextDraw* heading = text("ANDROID BRIDGE (USB)");
    ASSERT_NE(heading, nullptr);
    EXPECT_FLOAT_EQ(heading->origin.y, 60 + kFirstCardTop + kCardPitch * static_cast<float>(apps) + 8) << apps;
  }
}

class BatteryGaugeTest : public ScreensTest {
 protected:
  // The level bar's rectangle of a gauge drawn alone at rest.
  RectIn level_bar(std::optional<BatteryStatus> battery) {
    ui::begin_frame(ui, no_pointer(), width, height, scale, dt);
    draw_battery_gauge(ui, {10, 10}, battery, 0);
    const RectIn bar = ui.draw_list.layers[ui::kPageLayer].rects.at(2);
    ui::end_frame(ui);
    return bar;
  }
};

TEST_F(BatteryGaugeTest, LevelColoursAndTheNarrowestBar) {
  struct Case {
    std::optional<BatteryStatus> battery;
    float red, green;  // of the bar's colour
    float share;       // of the inside's width
  };
  const float inside = 30 - 4.6f;
  const Case cases[] = {
      {BatteryStatus{15, false}, 0.94f, 0.27f, 0.15f},
      {BatteryStatus{16, false}, 0.96f, 0.62f, 0.16f},
      {BatteryStatus{30, false}, 0.96f, 0.62f, 0.30f},
      {BatteryStatus{31, false}, 0.24f, 0.88f, 0.31f},
      {BatteryStatus{2, false}, 0.94f, 0.27f, 0.08f},  // never narrower than 8 %
      {std::nullopt, 0.24f, 0.88f, 1.0f},              // no reading counts as full
  };
  for (const Case& c : cases) {
    const RectIn bar = level_bar(c.battery);
    EXPECT_FLOAT_EQ(bar.fill.r, c.red);
    EXPECT_FLOAT_EQ(bar.fill.g, c.green);
    EXPECT_NEAR(bar.rect.w, c.share * inside, 1e-4f);
  }
}

TEST_F(BatteryGaugeTest, PercentageShowsOnHoverAndBoltWhileCharging) {
  ui::begin_frame(ui, no_pointer(), width, height, scale, dt);
  draw_battery_gauge(ui, {10, 10}, BatteryStatus{80, true}, 1);
  EXPECT_EQ(ui.draw_list.layers[ui::kPageLayer].texts.size(), 1u);
  EXPECT_EQ(ui.draw_list.layers[ui::kPageLayer].texts[0].key.text, "80%");
  EXPECT_FALSE(ui.draw_list.layers[ui::kPageLayer].paths.empty());
  ui::end_frame(ui);

  ui::begin_frame(ui, no_pointer(), width, height, scale, dt);
  draw_battery_gauge(ui, {10, 10}, BatteryStatus{80, false}, 0);
  EXPECT_TRUE(ui.draw_list.layers[ui::kPageLayer].texts.empty());
  EXPECT_TRUE(ui.draw_list.layers[ui::kPageLayer].paths.empty());
  ui::end_frame(ui);
}

}  // namespace
}  // namespace orvl::screens::test
