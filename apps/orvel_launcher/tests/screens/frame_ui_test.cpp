// The frame root and the app icon tile: what the standalone window leaves out, where the toasts go, and
// which picture the tile shows for each app.
#include <orvel_ui/toast.hpp>

#include "screens_fixture.hpp"
#include "screens/app_icon.hpp"

namespace orvl::screens::test {
namespace {

// The frame is expected to clear pane_rect.visible, not just skip drawing the pane. The toast is
// queued first, so its absence shows that the standalone window suppresses toasts.
TEST_F(ScreensTest, StandaloneWindowDrawsNoPageHeaderOrToasts) {
  ui::push_toast(state.toasts, "Installed", "Quill 1.4.0", ui.theme.success);
  state.pane_rect.visible = true;
  state.standalone = true;
  frame(no_pointer());
  EXPECT_FALSE(state.pane_rect.visible);
  EXPECT_FALSE(shows("Launcher"));
  EXPECT_FALSE(shows("Installed"));
  EXPECT_FALSE(shows("RELEASES & APPLICATIONS"));
  // The window's frame: the whole window, bordered.
  const auto& rects = ui.draw_list.layers[ui::kPageLayer].rects;
  // Only the first rectangle on the page layer is checked, so the window frame must be drawn
  // before anything else on that layer.
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].rect.w, width);
  EXPECT_EQ(rects[0].rect.h, height);
  EXPECT_GT(rects[0].border.a, 0);
}

TEST_F(ScreensTest, MainWindowShowsToastsAboveThePage) {
  ui::push_toast(state.toasts, "Installed", "Quill 1.4.0", ui.theme.success);
  // Twenty frames let the toast finish appearing before its layer is looked up.
  settle(no_pointer(), 20);
  EXPECT_EQ(layer_of("Installed"), ui::kOverlayLayer);
  EXPECT_EQ(layer_of("RELEASES & APPLICATIONS"), ui::kPageLayer);
}

class AppIconTest : public ScreensTest {};

TEST_F(AppIconTest, PictureChosenForEachApp) {
  // Each handle has its own id, 1 to 4, so the id of the drawn image tells which source was
  // chosen.
  const ImageHandle logo{1, 64, 64}, icon{2, 256, 256}, embedded_logo{3, 63, 63}, brand_large{4, 96, 96};
  struct Case {
    const char* what;
    const char* app;
    bool has_logo, has_icon_image, has_embedded_logo, has_brand;
    std::optional<uint32_t> image;  // none: the atlas icon
    float inset;                    // of the picture inside the tile
    float radius;                   // corner radius in window pixels
  };
  // The cases show this order: a delivered logo comes first. For the launcher, the icon image,
  // then the embedded logo, then the brand mark. The flagship gets only the brand mark. Every
  // other case falls back to the atlas icon.
  const Case cases[] = {
      {"delivered logo", "dev.orvl.tally", true, true, true, true, 1, 2, 0.22f * 46},
      {"flagship, brand mark", "dev.orvl.mirel", false, true, true, true, 4, 2, 0},
      {"launcher, its icon", kLauncherAppId, false, true, true, true, 2, 0, 0.22f * 46},
      {"launcher, embedded logo", kLauncherAppId, false, false, true, true, 3, 8, 0},
      {"launcher, brand mark", kLauncherAppId, false, false, false, true, 4, 2, 0},
      {"launcher, nothing", kLauncherAppId, false, false, false, false, std::nullopt, 0, 0},
      {"flagship without brand", "dev.orvl.mirel", false, true, true, false, std::nullopt, 0, 0},
      {"other app", "dev.orvl.quill", false, true, true, true, std::nullopt, 0, 0},
  };
  const Rect tile{100, 100, 46, 46};
  for (const Case& c : cases) {
    // All three sources are reset in each case so that the previous case's pictures cannot decide
    // this one.
    state.logos.clear();
    if (c.has_logo) state.logos[c.app] = logo;
    state.icon_image = c.has_icon_image ? std::optional(icon) : std::nullopt;
    state.logo_image = c.has_embedded_logo ? std::optional(embedded_logo) : std::nullopt;
    brand = c.has_brand ? std::optional(ui::BrandTextures{{}, brand_large, 1}) : std::nullopt;
    // The frame holds only this one call, so the page layer contains just the tile's rectangle and
    // its picture or icon.
    ui::begin_frame(ui, no_pointer(), width, height, scale, dt);
    draw_app_icon(ui, tile, c.app, state, brand);
    const DrawLayer& page = ui.draw_list.layers[ui::kPageLayer];
    ASSERT_EQ(page.rects.size(), 1u) << c.what;  // the tile itself
    if (c.image) {
      ASSERT_EQ(page.images.size(), 1u) << c.what;
      EXPECT_TRUE(page.icons.empty()) << c.what;
      EXPECT_EQ(page.images[0].image, *c.image) << c.what;
      const Rect q = page.images[0].quad.rect;
      EXPECT_FLOAT_EQ(q.x, tile.x + c.inset) << c.what;
      EXPECT_FLOAT_EQ(q.w, tile.w - 2 * c.inset) << c.what;
      // The quad's params.x carries the corner radius; a rounded case expects 0.22 × 46 ≈ 10.12
      // window pixels.
      EXPECT_NEAR(page.images[0].quad.params.x, c.radius, 1e-4f) << c.what;
    } else {
      EXPECT_TRUE(page.images.empty()) << c.what;
      ASSERT_EQ(page.icons.size(), 1u) << c.what;
      // The atlas icon is drawn 23 wide, half of the 46-pixel tile.
      EXPECT_FLOAT_EQ(page.icons[0].rect.w, 23) << c.what;
    }
    ui::end_frame(ui);
  }
}

}  // namespace
}  // namespace orvl::screens::test
