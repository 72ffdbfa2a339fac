// Golden frames of the dialogs: the uninstall confirmation and the connect prompt over the page, each step
// of the setup wizard as a dialog, and the launcher's own installer window, drawn through the renderer on
// the CPU device with the program's embedded pictures.
#include <cstdlib>

#include <orvel_ui/brand.hpp>

#include "golden.hpp"
#include "screens_fixture.hpp"
#include "wizard_fixture.hpp"

namespace orvl::screens::test {
namespace {

using launcher::WizardStep;

// The frame at half its size, each pixel the mean of a 2 x 2 block: the references stay small, and a moved
// or recoloured widget still changes hundreds of them.
image::Rgba8Image half_size(const image::Rgba8Image& full) {
  image::Rgba8Image half{full.width / 2, full.height / 2, {}};
  half.pixels.resize(static_cast<std::size_t>(half.width) * half.height * 4);
  for (uint32_t y = 0; y < half.height; ++y)
    for (uint32_t x = 0; x < half.width; ++x)
      for (uint32_t c = 0; c < 4; ++c) {
        const auto at = [&](uint32_t fx, uint32_t fy) {
          return unsigned{full.pixels[(static_cast<std::size_t>(fy) * full.width + fx) * 4 + c]};
        };
        const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
        half.pixels[(static_cast<std::size_t>(y) * half.width + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
  return half;
}

class GoldenDialogsTest : public ScreensTest {
 protected:
  // A 560 x 420 window: room for the largest dialog (500 x 384) with some of the page around it.
  void SetUp() override {
    ScreensTest::SetUp();
    // The install folder the wizard names must not carry this run's temporary folder.
    env_.set("LOCALAPPDATA", "/home/ada/.local/share");
    width = 560, height = 420;
    canvas_.emplace(560, 420);
    const ui::ImageUploader upload = [&](const image::Rgba8Image& p) { return upload_image(canvas_->renderer(), p); };
    brand = ui::make_brand_textures(upload, scale);
    ASSERT_TRUE(brand.has_value());
    state.phone_image = canvas_->upload(project_picture("phone.png"));
    state.logo_image = canvas_->upload(project_picture("logo.png"));
    state.wordmark_image = canvas_->upload(project_picture("wordmark.png"));
    state.icon_image = canvas_->upload(project_picture("icon.png"));
    installed("dev.orvl.quill", "1.4.0");
  }
  // The window after enough frames for every fade to settle, the pointer away, at half size.
  image::Rgba8Image settled() {
    return half_size(canvas_->draw(40, no_pointer(), scale, [&](ui::Ui& u) { draw_frame_ui(u, state, brand); }));
  }

  std::optional<GoldenCanvas> canvas_;
};

TEST_F(GoldenDialogsTest, UninstallConfirmationOverTheOpenMenu) {
  state.menu_app_id = "dev.orvl.quill";
  state.uninstall_app_id = "dev.orvl.quill";
  EXPECT_TRUE(matches_golden(settled(), "dialog_uninstall"));
}

TEST_F(GoldenDialogsTest, ConnectPrompt) {
  AndroidDevice d = phone("R58N12ABCDE");
  d.battery = BatteryStatus{82, true};
  state.prompt_device = d;
  EXPECT_TRUE(matches_golden(settled(), "dialog_connect_prompt"));
}

TEST_F(GoldenDialogsTest, WizardSteps) {
  struct Case {
    const char* reference;
    launcher::WizardState wizard;
  };
  launcher::WizardState failed = wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Installing);
  failed.notice = "Download failed: the server answered 404";
  launcher::WizardState options = wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Configure);
  options.start_menu_shortcut = false;  // both looks of a check box
  const Case cases[] = {
      {"wizard_welcome", wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Welcome)},
      {"wizard_options", options},
      {"wizard_installing", wizard_for("dev.orvl.launcher", "ORVL Launcher", false, WizardStep::Installing)},
      {"wizard_install_failed", failed},
      {"wizard_finish_phone", wizard_for("dev.orvl.quill", "Quill", true, WizardStep::Complete)},
  };
  state.progress["dev.orvl.launcher"] = {"Step 3/4 \xc2\xb7 Registering the orvl:// protocol", 60};
  for (const Case& c : cases) {
    state.wizard = c.wizard;
    EXPECT_TRUE(matches_golden(settled(), c.reference)) << c.reference;
  }
}

TEST_F(GoldenDialogsTest, StandaloneInstallerWindow) {
  width = 540, height = 420;
  canvas_.emplace(540, 420);
  const ui::ImageUploader upload = [&](const image::Rgba8Image& p) { return upload_image(canvas_->renderer(), p); };
  brand = ui::make_brand_textures(upload, scale);
  state.logo_image = canvas_->upload(project_picture("logo.png"));
  state.wordmark_image = canvas_->upload(project_picture("wordmark.png"));
  state.icon_image = canvas_->upload(project_picture("icon.png"));
  state.standalone = true;
  state.wizard = wizard_for("dev.orvl.launcher", "ORVL Launcher", false, WizardStep::Welcome);
  EXPECT_TRUE(matches_golden(settled(), "standalone_welcome"));
}

}  // namespace
}  // namespace orvl::screens::test
