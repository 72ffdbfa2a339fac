// Golden frames of the main window: the catalog page with its cards, a card's open overflow menu, and the
// phone pane around a device frame, each drawn through the renderer on the CPU device with the program's
// own embedded pictures (and one logo drawn here), so the frames depend on nothing outside the project.
#include <numbers>

#include <orvel_ui/brand.hpp>
#include <orvl_gpu/raster/canvas.hpp>

#include "golden.hpp"
#include "screens_fixture.hpp"

namespace orvl::screens::test {
namespace {

using raster::Contour;

image::Rgba8Image shapes(uint32_t w, uint32_t h, const std::vector<std::pair<std::vector<Contour>, Rgba>>& layers) {
  raster::RasterCanvas canvas = raster::new_canvas(w, h);
  for (const auto& [contours, color] : layers) raster::fill_contours(canvas, contours, color, false);
  return raster::canvas_to_rgba8(std::move(canvas));
}

// A delivered logo: a green rounded square with a white tick.
image::Rgba8Image logo_picture() {
  return shapes(64, 64, {{{raster::rounded_rect_outline(0, 0, 64, 64, 14)}, {0.13f, 0.7f, 0.45f, 1}},
                         {{{{14, 34}, {20, 28}, {28, 36}, {46, 18}, {52, 24}, {28, 48}}}, {1, 1, 1, 1}}});
}

class GoldenScreensTest : public ScreensTest {
 protected:
  // Draws `frames` frames of the whole window on a canvas of the test's size and returns the last.
  image::Rgba8Image window_frames(GoldenCanvas& canvas, int frames, ui::FrameInput input) {
    return canvas.draw(frames, input, scale, [&](ui::Ui& u) { draw_frame_ui(u, state, brand); });
  }
  void give_pictures(GoldenCanvas& canvas) {
    const ui::ImageUploader upload = [&](const image::Rgba8Image& p) { return upload_image(canvas.renderer(), p); };
    brand = ui::make_brand_textures(upload, scale);
    ASSERT_TRUE(brand.has_value());
    state.thumbnails["dev.orvl.mirel"] = canvas.upload(project_picture("banner.png"));
    state.logos["dev.orvl.tally"] = canvas.upload(logo_picture());
    state.phone_image = canvas.upload(project_picture("phone.png"));
    state.phone_frame_image = canvas.upload(project_picture("phone_frame.png"));
    state.logo_image = canvas.upload(project_picture("logo.png"));
    state.wordmark_image = canvas.upload(project_picture("wordmark.png"));
    state.icon_image = canvas.upload(project_picture("icon.png"));
  }
  void catalog_of_three() {
    state.apps = {app_record("dev.orvl.mirel", "Mirel", true, true), app_record("dev.orvl.tally", "Tally", false, true),
                  app_record("dev.orvl.quill", "Quill", true, false)};
    state.apps[0].category = "Notes";
    state.apps[0].description =
        "A quiet place for notes and sketches. Everything stays on your machine and syncs to the phone over USB.";
    state.apps[1].category = "Finance";
    installed("dev.orvl.mirel", "1.4.0");
    not_installed("dev.orvl.tally");
    not_installed("dev.orvl.quill");
    state.progress["dev.orvl.tally"] = {"Downloading Tally", 37};
  }
};

TEST_F(GoldenScreensTest, MainPageWithCards) {
  width = 760, height = 500;
  GoldenCanvas canvas(760, 500);
  give_pictures(canvas);
  catalog_of_three();
  state.update_version = "0.4.0";
  EXPECT_TRUE(matches_golden(window_frames(canvas, 30, no_pointer()), "main_page"));
}

TEST_F(GoldenScreensTest, OpenMenuCoversItsCard) {
  width = 760, height = 400;
  GoldenCanvas canvas(760, 400);
  give_pictures(canvas);
  catalog_of_three();
  state.menu_app_id = "dev.orvl.mirel";
  // The pointer rests on the menu's uninstall entry.
  EXPECT_TRUE(matches_golden(window_frames(canvas, 30, pointer_at(560, 232)), "card_menu"));
}

TEST_F(GoldenScreensTest, PhonePaneWithDeviceFrame) {
  width = 900, height = 560;
  GoldenCanvas canvas(900, 560);
  give_pictures(canvas);
  catalog_of_three();
  window_frames(canvas, 1, no_pointer());
  AndroidDevice d = phone("R58N12ABCDE");
  d.battery = BatteryStatus{82, true};
  state.device = d;
  state.mirror_serial = d.serial;
  state.mirror_running = false;
  EXPECT_TRUE(matches_golden(window_frames(canvas, 60, no_pointer()), "phone_pane"));
}

TEST_F(GoldenScreensTest, HiDpiHeaderAndBridgeCard) {
  // Twice the scale, no catalog: the header and the bridge card with a connected phone, hovered.
  scale = 2, width = 960, height = 440;
  GoldenCanvas canvas(960, 440);
  give_pictures(canvas);
  state.apps.clear();
  state.device = phone("R58N12ABCDE");
  EXPECT_TRUE(matches_golden(window_frames(canvas, 30, pointer_at(300, 380)), "hidpi_bridge"));
}

}  // namespace
}  // namespace orvl::screens::test
