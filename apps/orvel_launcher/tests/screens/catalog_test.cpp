// The catalog page as draw lists: the card column across window widths, the action row for each install
// situation, the running job's progress, ellipsis, and the overflow menu (its entries, its layer above
// the card and who it belongs to).
#include <algorithm>
#include <cmath>

#include "screens_fixture.hpp"
#include "screens/catalog_body.hpp"
#include "screens/header.hpp"

namespace orvl::screens::test {
namespace {

using launcher::ActionKind;

constexpr const char* kEllipsis = "\xe2\x80\xa6";

// The rectangles that are the cards' panels: 272 logical pixels high, as wide as the column.
std::vector<RectIn> card_panels(const ui::Ui& ui) {
  std::vector<RectIn> out;
  for (const RectIn& r : ui.draw_list.layers[ui::kPageLayer].rects)
    if (std::abs(r.rect.h - kCardHeight * ui.scale) < 0.01f && r.border.a > 0) out.push_back(r);
  return out;
}

TEST_F(ScreensTest, CardColumnFollowsTheWindowWidth) {
  struct Case {
    float window, scale;
    float x, w;  // expected card left and width
  };
  const Case cases[] = {
      {1080, 1, 180, 720},   // wide: 720 wide, centred
      {720, 1, 26, 668},     // the area less 52
      {300, 1, 26, 320},     // never narrower than 320, kept 26 from the left
      {2160, 2, 360, 1440},  // twice the scale: twice everything
  };
  for (const Case& c : cases) {
    width = c.window, scale = c.scale, height = 680 * c.scale;
    frame(no_pointer());
    const std::vector<RectIn> panels = card_panels(ui);
    ASSERT_EQ(panels.size(), 2u) << c.window;
    for (const RectIn& p : panels) {
      EXPECT_FLOAT_EQ(p.rect.x, c.x) << c.window;
      EXPECT_FLOAT_EQ(p.rect.w, c.w) << c.window;
    }
    EXPECT_FLOAT_EQ(panels[1].rect.y - panels[0].rect.y, kCardPitch * c.scale);
  }
}

TEST_F(ScreensTest, ColumnOfAnAreaWithoutAWidthIsTheWidest) {
  const CatalogColumn c = catalog_column({0, 60, std::nanf(""), 600}, 1);
  EXPECT_FLOAT_EQ(c.width, 720);
}

// The labels of card 0's action row, left to right, with their rectangles.
struct RowEntry {
  std::string label;
  Rect r;
};

class ActionRowTest : public ScreensTest {
 protected:
  std::vector<RowEntry> row_of_first_card() {
    frame(no_pointer());
    const float row_y = (kHeaderHeight + kFirstCardTop + kCardHeight - 18 - 36) * scale;
    std::vector<RowEntry> out;
    for (const TextDraw* t : texts(ui::kPageLayer))
      if (std::abs(t->clip.y - row_y) < 0.01f && std::abs(t->clip.h - 36 * scale) < 0.01f)
        out.push_back({t->key.text, t->clip});
    std::sort(out.begin(), out.end(), [](const RowEntry& a, const RowEntry& b) { return a.r.x < b.r.x; });
    return out;
  }
  static std::vector<std::string> labels(const std::vector<RowEntry>& row) {
    std::vector<std::string> out;
    for (const RowEntry& e : row) out.push_back(e.label);
    return out;
  }
};

TEST_F(ActionRowTest, ButtonsForEachInstallSituation) {
  struct Case {
    const char* what;
    std::optional<std::string> installed_version;  // none: not installed
    bool mirrored_with_package;
    std::vector<std::string> row;
  };
  const Case cases[] = {
      {"not installed", std::nullopt, false, {"Download EXE", "Download APK"}},
      {"installed, current", "1.4.0", false, {"Open on PC", "Download EXE", "Download APK"}},
      {"installed, other version", "1.3.9", false, {"Update EXE", "Download APK"}},
      {"phone lists the package", std::nullopt, true, {"Download EXE", "Download APK", "Open on Phone"}},
  };
  for (const Case& c : cases) {
    if (c.installed_version) installed("dev.orvl.quill", *c.installed_version);
    else not_installed("dev.orvl.quill");
    state.device.reset();
    state.mirror_serial.reset();
    state.phone_packages.clear();
    if (c.mirrored_with_package) {
      state.device = phone("R58N12ABCDE");
      state.mirror_serial = "R58N12ABCDE";
      state.phone_packages.insert("dev.orvl.pkg");
      width = 640;  // narrower than the phone pane needs, so the body keeps the whole width
    } else {
      width = 1080;
    }
    const std::vector<RowEntry> row = row_of_first_card();
    EXPECT_EQ(labels(row), c.row) << c.what;
    // Each button is its label's width plus 66, 8 apart, from 18 inside the card.
    const CatalogColumn col = catalog_column({0, 60, width, 620}, 1);
    float x = col.x + 18;
    for (const RowEntry& e : row) {
      EXPECT_FLOAT_EQ(e.r.x, x) << c.what << ": " << e.label;
      EXPECT_NEAR(e.r.w, ui::measure_text(ui, e.label, {ui.theme.text, 14, 500}) + 66, 0.01f) << e.label;
      x += e.r.w + 8;
    }
  }
}

TEST_F(ActionRowTest, AndroidButtonsThatWouldPassTheRightLimitAreLeftOut) {
  installed("dev.orvl.quill", "1.4.0");
  width = 400;
  const std::vector<RowEntry> row = row_of_first_card();
  // The desktop buttons are drawn whether or not they fit; the Android one would pass the limit.
  EXPECT_EQ(labels(row), (std::vector<std::string>{"Open on PC", "Download EXE"}));
}

TEST_F(ActionRowTest, RunningJobShowsProgressInsteadOfButtons) {
  state.progress["dev.orvl.quill"] = {"Downloading payload", 42};
  EXPECT_TRUE(labels(row_of_first_card()).empty());
  EXPECT_TRUE(shows("Downloading payload (42%)"));
  // A progress report past 100 fills the bar and no more.
  state.progress["dev.orvl.quill"] = {"Finishing", 250};
  frame(no_pointer());
  const CatalogColumn col = catalog_column({0, 60, width, 620}, 1);
  const float bar_y = (kHeaderHeight + kFirstCardTop + kCardHeight - 18 - 36 + 6);
  float widest = 0;
  for (const RectIn& r : ui.draw_list.layers[ui::kPageLayer].rects)
    if (std::abs(r.rect.y - bar_y) < 0.01f && std::abs(r.rect.h - 7) < 0.01f) widest = std::max(widest, r.rect.w);
  EXPECT_FLOAT_EQ(widest, col.width - 36);
}

TEST_F(ActionRowTest, ClicksBecomeActions) {
  installed("dev.orvl.quill", "1.4.0");
  const std::vector<RowEntry> row = row_of_first_card();
  ASSERT_EQ(row.size(), 3u);
  const struct {
    std::size_t button;
    ActionKind kind;
    std::string arg;
  } cases[] = {{0, ActionKind::LaunchOnPc, "dev.orvl.quill"},
               {1, ActionKind::OpenWizardPc, "dev.orvl.quill"},
               {2, ActionKind::OpenWizardPhone, "dev.orvl.quill"}};
  for (const auto& c : cases) {
    const Rect r = row[c.button].r;
    const launcher::ActionList actions = click(r.x + r.w / 2, r.y + r.h / 2);
    ASSERT_EQ(actions.size(), 1u) << row[c.button].label;
    EXPECT_EQ(actions[0].kind, c.kind);
    EXPECT_EQ(actions[0].text_arg, c.arg);
  }
}

TEST_F(ScreensTest, LongNameIsEllipsizedAndCrowdsOutTheChip) {
  state.apps[0].name = std::string(300, 'W');
  frame(no_pointer());
  const CatalogColumn col = catalog_column({0, 60, width, 620}, 1);
  const TextDraw* name = nullptr;
  for (const TextDraw* t : texts(ui::kPageLayer))
    if (t->key.text.starts_with("WWW")) name = t;
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->key.text.ends_with(kEllipsis));
  EXPECT_FLOAT_EQ(name->clip.x + name->clip.w, col.right);
  EXPECT_LE(ui::measure_text(ui, name->key.text, {ui.theme.text, 16.5f, 600}), col.right - name->origin.x);
  // The second card still has its chip and category.
  int chips = 0;
  for (const TextDraw* t : texts(ui::kPageLayer)) chips += t->key.text == "v1.4.0";
  EXPECT_EQ(chips, 1);
}

TEST_F(ScreensTest, SubtitleSaysInstalledOnlyForAnInstalledApp) {
  installed("dev.orvl.quill", "1.4.0");
  frame(no_pointer());
  EXPECT_TRUE(shows("Productivity  \xc2\xb7  Installed on PC"));
  EXPECT_TRUE(shows("Productivity"));  // the other card
}

TEST_F(ScreensTest, DescriptionIsClippedToTwoLinesOfRoom) {
  state.apps[0].description = std::string(2000, 'a') + " end";
  frame(no_pointer());
  const TextDraw* d = text(state.apps[0].description);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->clip.h, 42);
}

class OverflowMenuTest : public ScreensTest {
 protected:
  // Card i's three-dot button, at the default window size.
  Point menu_button(std::size_t i) const {
    const CatalogColumn col = catalog_column({0, 60, width, 620}, 1);
    return {col.right - 15, 60 + kFirstCardTop + kCardPitch * static_cast<float>(i) + 12 + 15};
  }
};

TEST_F(OverflowMenuTest, ClickOpensEntriesPerInstallAndClickAgainCloses) {
  struct Case {
    bool installed;
    float height;
    std::size_t entries;
  };
  for (const Case& c : {Case{false, 78, 2}, Case{true, 114, 3}}) {
    if (c.installed) installed("dev.orvl.quill", "1.4.0");
    const Point b = menu_button(0);
    click(b.x, b.y);
    ASSERT_EQ(state.menu_app_id, std::optional<std::string>("dev.orvl.quill"));
    frame(pointer_at(b.x, b.y));
    ASSERT_TRUE(ui.last_popup_rect.has_value());
    EXPECT_FLOAT_EQ(ui.last_popup_rect->h, c.height);
    EXPECT_FLOAT_EQ(ui.last_popup_rect->x + ui.last_popup_rect->w, b.x + 15);
    EXPECT_EQ(texts(ui::kPopupLayer).size(), c.entries);
    EXPECT_EQ(shows("Uninstall from PC\xe2\x80\xa6"), c.installed);
    click(b.x, b.y);
    EXPECT_FALSE(state.menu_app_id.has_value());
  }
}

TEST_F(OverflowMenuTest, MenuCoversItsCardAndAPressOutsideClosesIt) {
  installed("dev.orvl.quill", "1.4.0");
  const Point b = menu_button(0);
  click(b.x, b.y);
  frame(pointer_at(b.x, b.y));
  // The card's own texts are on the page layer, the entries above it, so the menu hides what it lies on.
  EXPECT_EQ(layer_of("Quill"), ui::kPageLayer);
  EXPECT_EQ(layer_of("Download EXE (17.9 MB)"), ui::kPopupLayer);
  EXPECT_EQ(layer_of("Uninstall from PC\xe2\x80\xa6"), ui::kPopupLayer);
  frame(press_at(60, 500));
  EXPECT_FALSE(state.menu_app_id.has_value());
}

TEST_F(OverflowMenuTest, EntriesAskForTheirActions) {
  installed("dev.orvl.quill", "1.4.0");
  const struct {
    std::size_t entry;
    ActionKind kind;
  } cases[] = {{0, ActionKind::OpenWizardPc}, {1, ActionKind::OpenWizardPhone}, {2, ActionKind::AskUninstall}};
  for (const auto& c : cases) {
    state.menu_app_id = "dev.orvl.quill";
    frame(no_pointer());
    const Rect q = *ui.last_popup_rect;
    const float y = q.y + 6 + 34 * static_cast<float>(c.entry) + 16;
    const launcher::ActionList actions = click(q.x + q.w / 2, y);
    ASSERT_EQ(actions.size(), 1u) << c.entry;
    EXPECT_EQ(actions[0].kind, c.kind);
    EXPECT_EQ(actions[0].text_arg, "dev.orvl.quill");
  }
}

TEST_F(OverflowMenuTest, OpenMenuStaysWithItsAppWhenCardsSwap) {
  state.menu_app_id = "dev.orvl.tally";
  frame(no_pointer());
  ASSERT_TRUE(ui.last_popup_rect.has_value());
  EXPECT_FLOAT_EQ(ui.last_popup_rect->y, menu_button(1).y - 15 + 36);
  std::swap(state.apps[0], state.apps[1]);
  frame(no_pointer());
  EXPECT_FLOAT_EQ(ui.last_popup_rect->y, menu_button(0).y - 15 + 36);
}

TEST_F(ScreensTest, ShapesOnTheBannerAreDrawnAbovePictures) {
  // A layer draws its pictures after all its rectangles, so what lies on the thumbnail must be a layer up.
  state.thumbnails["dev.orvl.quill"] = ImageHandle{7, 360, 120};
  state.logos["dev.orvl.quill"] = ImageHandle{8, 64, 64};
  frame(no_pointer());
  std::optional<std::size_t> thumbnail_layer, logo_layer, menu_button_layer, tile_layer;
  for (std::size_t n = 0; n < ui.draw_list.layers.size(); ++n) {
    for (const ImageDraw& i : ui.draw_list.layers[n].images) {
      if (i.image == 7) thumbnail_layer = n;
      if (i.image == 8) logo_layer = n;
    }
    for (const RectIn& r : ui.draw_list.layers[n].rects) {
      if (r.rect.w == 30 && r.rect.h == 30 && !menu_button_layer) menu_button_layer = n;
      if (r.rect.w == 46 && r.rect.h == 46 && !tile_layer) tile_layer = n;
    }
  }
  ASSERT_TRUE(thumbnail_layer && logo_layer && menu_button_layer && tile_layer);
  EXPECT_GT(*menu_button_layer, *thumbnail_layer);
  EXPECT_GT(*tile_layer, *thumbnail_layer);
  EXPECT_EQ(*logo_layer, *tile_layer);  // the logo over its tile
  // Below the menu layer's own content: an open menu still covers them.
  EXPECT_EQ(*menu_button_layer, ui::kPopupLayer);
}

TEST_F(ScreensTest, ReservedRecordsGetNoCard) {
  state.apps.insert(state.apps.begin(), app_record(kLauncherAppId, "ORVL Launcher", true, false));
  state.apps.push_back(app_record(kHiddenAppId, "Hidden", true, false));
  frame(no_pointer());
  EXPECT_EQ(card_panels(ui).size(), 2u);
  EXPECT_FALSE(shows("ORVL Launcher"));
  EXPECT_FALSE(shows("Hidden"));
}

}  // namespace
}  // namespace orvl::screens::test
