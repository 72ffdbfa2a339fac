// The dialogs over the page: which one shows, the modal region claimed before the page is built, the
// connect prompt's texts and fade, the uninstall confirmation, and the layers they are drawn on.
#include <orvel_ui/widgets.hpp>

#include "screens_fixture.hpp"
#include "screens/modals.hpp"
#include "wizard_fixture.hpp"

namespace orvl::screens::test {
namespace {

using launcher::ActionKind;

bool has_action(const launcher::ActionList& list, ActionKind kind, std::string_view text_arg = {}) {
  for (const launcher::Action& a : list)
    if (a.kind == kind && (text_arg.empty() || a.text_arg == text_arg)) return true;
  return false;
}

launcher::WizardState quill_wizard() { return wizard_for("dev.orvl.quill", "Quill", false); }

class ModalsTest : public ScreensTest {
 protected:
  // The centre of a text's clip rectangle (a button's label is clipped to the button).
  std::optional<Point> centre_of(std::string_view shown) const {
    const TextDraw* t = text(shown);
    if (t == nullptr) return std::nullopt;
    return Point{t->clip.x + t->clip.w / 2, t->clip.y + t->clip.h / 2};
  }
};

TEST(DialogGeometry, SizesPrecedenceAndNarrowWindows) {
  struct Case {
    DialogKind kind;
    Point window;
    float s;
    Rect want;
  };
  const Case cases[] = {
      {DialogKind::Wizard, {1080, 680}, 1, {290, 148, 500, 384}},
      {DialogKind::Uninstall, {1080, 680}, 1, {340, 252, 400, 176}},
      {DialogKind::ConnectPrompt, {1080, 680}, 1, {330, 242, 420, 196}},
      {DialogKind::ConnectPrompt, {2160, 1360}, 2, {660, 484, 840, 392}},
      // Narrower than the dialog and its margins: the window's width less 32 px, centred.
      {DialogKind::Wizard, {400, 680}, 1, {16, 148, 368, 384}},
      {DialogKind::Uninstall, {800, 680}, 2, {32, 164, 736, 352}},
      // Narrower than the margins alone: an empty dialog in the middle, never a negative width.
      {DialogKind::Uninstall, {20, 300}, 1, {10, 62, 0, 176}},
  };
  for (const Case& c : cases) {
    const Rect got = dialog_rect(c.kind, c.window, c.s);
    EXPECT_FLOAT_EQ(got.x, c.want.x) << static_cast<int>(c.kind) << " in " << c.window.x;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << static_cast<int>(c.kind) << " in " << c.window.x;
    EXPECT_FLOAT_EQ(got.w, c.want.w) << static_cast<int>(c.kind) << " in " << c.window.x;
    EXPECT_FLOAT_EQ(got.h, c.want.h) << static_cast<int>(c.kind) << " in " << c.window.x;
  }
}

TEST_F(ModalsTest, TheWizardOutranksTheConfirmationWhichOutranksThePrompt) {
  struct Case {
    bool wizard, uninstall, prompt;
    std::optional<DialogKind> due;
    const char* shown;  // a text only that dialog draws
  };
  const Case cases[] = {
      {false, false, false, std::nullopt, nullptr},
      {false, false, true, DialogKind::ConnectPrompt, "USB DEVICE DETECTED"},
      {false, true, true, DialogKind::Uninstall, "Uninstall Quill?"},
      {true, true, true, DialogKind::Wizard, "Welcome to Quill Setup"},
      {true, false, false, DialogKind::Wizard, "Welcome to Quill Setup"},
  };
  const char* every[] = {"USB DEVICE DETECTED", "Uninstall Quill?", "Welcome to Quill Setup"};
  for (const Case& c : cases) {
    state.wizard.reset();
    state.uninstall_app_id.reset();
    state.prompt_device.reset();
    if (c.wizard) state.wizard = quill_wizard();
    if (c.uninstall) state.uninstall_app_id = "dev.orvl.quill";
    if (c.prompt) state.prompt_device = phone("R58N12ABCDE");
    EXPECT_EQ(due_dialog(state), c.due);
    settle(no_pointer(), 30);
    for (const char* t : every) EXPECT_EQ(shows(t), c.shown != nullptr && std::string_view(t) == c.shown) << t;
  }
}

TEST_F(ModalsTest, PreRegistrationKeepsThePageFromAnsweringInTheFrameADialogOpens) {
  // A page button under each dialog's rectangle, built after the pre-registration as the page is.
  const Rect under{450, 300, 120, 36};
  for (const DialogKind kind : {DialogKind::Wizard, DialogKind::Uninstall, DialogKind::ConnectPrompt}) {
    state = {};
    if (kind == DialogKind::Wizard) state.wizard = quill_wizard();
    if (kind == DialogKind::Uninstall) state.uninstall_app_id = "dev.orvl.quill";
    if (kind == DialogKind::ConnectPrompt) state.prompt_device = phone("R58N12ABCDE");
    bool clicked = false;
    const auto page = [&](ui::FrameInput in, bool dialog_open) {
      ui::begin_frame(ui, in, width, height, scale, dt);
      if (dialog_open) preregister_modal(ui, state);
      clicked |= ui::button(ui, "page_btn", under, "Page", std::nullopt, ui::ButtonStyle::Primary, true);
      ui::end_frame(ui);
    };
    page(pointer_at(500, 318), false);
    page(press_at(500, 318), true);  // the dialog opens in the frame of the press
    page(release_at(500, 318), true);
    EXPECT_FALSE(clicked) << static_cast<int>(kind);
    EXPECT_FALSE(ui.active && ui.active_id == ui::widget_id("page_btn")) << static_cast<int>(kind);
    // Control: with no dialog the same press and release click.
    for (int i = 0; i < 2; ++i) page(pointer_at(500, 318), false);
    page(press_at(500, 318), false);
    page(release_at(500, 318), false);
    EXPECT_TRUE(clicked) << static_cast<int>(kind);
  }
}

TEST_F(ModalsTest, ACardButtonUnderTheOpeningPromptDoesNothing) {
  settle(no_pointer(), 2);
  const std::optional<Point> apk = centre_of("Download APK");
  ASSERT_TRUE(apk.has_value());
  const Rect prompt = dialog_rect(DialogKind::ConnectPrompt, {width, height}, scale);
  ASSERT_TRUE(ui::contains(prompt, *apk)) << "the fixture's button must lie under the prompt";
  // Pressed in the frame in which the phone is offered, released in the next.
  frame(pointer_at(apk->x, apk->y));
  state.prompt_device = phone("R58N12ABCDE");
  frame(press_at(apk->x, apk->y));
  EXPECT_FALSE(has_action(frame(release_at(apk->x, apk->y)), ActionKind::OpenWizardPhone));
  // Pressed before the phone was offered, released in the frame the prompt opens.
  state.prompt_device.reset();
  settle(no_pointer(), 30);
  frame(pointer_at(apk->x, apk->y));
  frame(press_at(apk->x, apk->y));
  state.prompt_device = phone("R58N12ABCDE");
  EXPECT_FALSE(has_action(frame(release_at(apk->x, apk->y)), ActionKind::OpenWizardPhone));
  // Control: without the prompt the same click opens the wizard.
  state.prompt_device.reset();
  settle(no_pointer(), 30);
  EXPECT_TRUE(has_action(click(apk->x, apk->y), ActionKind::OpenWizardPhone, "dev.orvl.quill"));
}

TEST_F(ModalsTest, ConnectPromptTexts) {
  struct Case {
    std::optional<std::string> model;
    std::optional<BatteryStatus> battery;
    std::string serial;
    std::string question, status;
  };
  const Case cases[] = {
      {"Pixel 10", BatteryStatus{64, false}, "R58N12", "Would you like to connect Pixel 10?",
       "64% Battery  \xc2\xb7  ID R58N12"},
      {"Pixel 10", BatteryStatus{100, true}, "R58N12ABCDE", "Would you like to connect Pixel 10?",
       "100% Charging  \xc2\xb7  ID \xe2\x80\xa6" "ABCDE"},
      {std::nullopt, std::nullopt, "0123456789", "Would you like to connect Android Device?",
       "100% Battery  \xc2\xb7  ID \xe2\x80\xa6" "56789"},
  };
  for (const Case& c : cases) {
    AndroidDevice d = phone(c.serial);
    d.model = c.model;
    d.battery = c.battery;
    state.prompt_device = d;
    settle(no_pointer(), 30);
    EXPECT_TRUE(shows("USB DEVICE DETECTED"));
    // The question is cut to the text column with "…" where it is long: its start shows.
    const TextDraw* question = nullptr;
    for (const TextDraw* t : texts())
      if (t->key.text.starts_with(c.question.substr(0, 36))) question = t;
    ASSERT_NE(question, nullptr) << c.question;
    EXPECT_TRUE(question->key.text == c.question || question->key.text.ends_with("\xe2\x80\xa6")) << question->key.text;
    EXPECT_TRUE(shows(c.status)) << c.status;
    EXPECT_EQ(layer_of(question->key.text), ui::kModalLayer);
  }
  const std::optional<Point> connect = centre_of("Connect");
  ASSERT_TRUE(connect.has_value());
  EXPECT_TRUE(has_action(click(connect->x, connect->y), ActionKind::ConnectPhone, "0123456789"));
  const std::optional<Point> not_now = centre_of("Not Now");
  ASSERT_TRUE(not_now.has_value());
  EXPECT_TRUE(has_action(click(not_now->x, not_now->y), ActionKind::DeclinePhone, "0123456789"));
}

TEST_F(ModalsTest, PromptFadesOutWithTheLastPhoneAndDisabledButtons) {
  state.prompt_device = phone("R58N12ABCDE");
  settle(no_pointer(), 30);
  ASSERT_TRUE(state.last_prompt_device.has_value());
  const Point connect = *centre_of("Connect");
  state.prompt_device.reset();  // declined
  frame(pointer_at(connect.x, connect.y));
  ASSERT_TRUE(shows("Would you like to connect Pixel 10?"));
  const TextDraw* label = text("Connect");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->color.r, ui.theme.text_disabled.r);
  EXPECT_FALSE(has_action(frame(press_at(connect.x, connect.y)), ActionKind::ConnectPhone));
  EXPECT_FALSE(has_action(frame(release_at(connect.x, connect.y)), ActionKind::ConnectPhone));
  // Within 0.16 s it has gone, and the page answers again.
  settle(no_pointer(), 12);
  EXPECT_FALSE(shows("USB DEVICE DETECTED"));
}

TEST_F(ModalsTest, TheWizardVanishesAtOnceWhenItCloses) {
  state.wizard = quill_wizard();
  frame(no_pointer());
  EXPECT_TRUE(shows("Welcome to Quill Setup"));  // fading in from its first frame
  settle(no_pointer(), 30);
  state.wizard.reset();
  frame(no_pointer());
  EXPECT_FALSE(shows("Welcome to Quill Setup"));
  EXPECT_TRUE(ui.draw_list.layers[ui::kModalLayer].rects.empty());
}

TEST_F(ModalsTest, WizardSlidesAndFadesIn) {
  state.wizard = quill_wizard();
  dt = 0.05f;  // a quarter of the 0.2 s ramp: eased 1 - 0.75^3
  frame(no_pointer());
  const float v = 1.0f - 0.75f * 0.75f * 0.75f;
  const RectIn& scrim = ui.draw_list.layers[ui::kModalLayer].rects.at(0);
  EXPECT_NEAR(scrim.fill.a, 0.72f * v, 1e-4f);
  const TextDraw* title = text("Welcome to Quill Setup");
  ASSERT_NE(title, nullptr);
  // The title sits 1 + 66 + 20 px below the dialog's top, which is 12 px x (1 - v) lower while it enters.
  EXPECT_NEAR(title->origin.y, 148 + 12 * (1 - v) + 87, 1e-3f);
}

TEST_F(ModalsTest, UninstallConfirmationNamesTheAppAndAnswers) {
  state.uninstall_app_id = "dev.orvl.quill";
  settle(no_pointer(), 2);
  EXPECT_TRUE(shows("Uninstall Quill?"));
  EXPECT_TRUE(shows("This removes the desktop executable from your PC. Your local notes and user data are kept safe."));
  const Point confirm = *centre_of("Uninstall");
  const Point cancel = *centre_of("Cancel");
  EXPECT_TRUE(has_action(click(confirm.x, confirm.y), ActionKind::ConfirmUninstall, "dev.orvl.quill"));
  EXPECT_TRUE(has_action(click(cancel.x, cancel.y), ActionKind::CancelUninstall));
  // An app the catalog no longer lists is named by its id.
  state.uninstall_app_id = "dev.orvl.gone";
  frame(no_pointer());
  EXPECT_TRUE(shows("Uninstall dev.orvl.gone?"));
}

TEST_F(ModalsTest, ADialogCoversAnOpenMenuAndItsButtonsAnswerOverIt) {
  settle(no_pointer(), 2);
  const std::optional<Point> menu_button = centre_of("Download EXE");
  ASSERT_TRUE(menu_button.has_value());
  state.menu_app_id = "dev.orvl.quill";
  installed("dev.orvl.quill", "1.4.0");
  settle(no_pointer(), 10);
  ASSERT_EQ(layer_of("Uninstall from PC\xe2\x80\xa6"), ui::kPopupLayer);
  state.uninstall_app_id = "dev.orvl.quill";
  settle(no_pointer(), 2);
  // The menu is still drawn, under the dialog's layer; the scrim over the whole window comes first there.
  EXPECT_EQ(layer_of("Uninstall from PC\xe2\x80\xa6"), ui::kPopupLayer);
  EXPECT_EQ(layer_of("Uninstall Quill?"), ui::kModalLayer);
  const RectIn& scrim = ui.draw_list.layers[ui::kModalLayer].rects.at(0);
  EXPECT_EQ(scrim.rect.w, width);
  EXPECT_EQ(scrim.rect.h, height);
  const Point cancel = *centre_of("Cancel");
  EXPECT_TRUE(has_action(click(cancel.x, cancel.y), ActionKind::CancelUninstall));
}

}  // namespace
}  // namespace orvl::screens::test
