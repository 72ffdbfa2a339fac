// The setup wizard as the user meets it: per target and step the title, the step line and the buttons with
// the actions they return, the install checklist by percentage, the options' check boxes and the tabs.
#include <string>
#include <vector>

#include "screens_fixture.hpp"
#include "screens/setup_wizard.hpp"
#include "wizard_fixture.hpp"

namespace orvl::screens::test {
namespace {

using launcher::ActionKind;
using launcher::WizardStep;

constexpr const char* kLauncherId = "dev.orvl.launcher";

// What a press and release on a button returned, by its label.
struct Pressed {
  std::string label;
  std::vector<launcher::Action> want;
};

class SetupWizardTest : public ScreensTest {
 protected:
  // Opens the wizard and lets its fade-in finish.
  void open(const launcher::WizardState& w) {
    // Setting state.wizard is all it takes to open the wizard. The 30 frames at the fixture's dt
    // of 1/60 s are half a second, with the pointer kept off-screen so nothing is hovered.
    state.wizard = w;
    settle(no_pointer(), 30);
  }
  // The rectangle a button's label is clipped to: the button as drawn.
  std::optional<Rect> button_rect(std::string_view label) const {
    // text() returns the first match in layer order, so a label drawn twice resolves to the one on
    // the lower layer.
    const TextDraw* t = text(label);
    if (t == nullptr) return std::nullopt;
    // The label's clip rectangle stands in for the button's own rectangle, which the test cannot
    // reach directly.
    return t->clip;
  }
  launcher::ActionList press_button(std::string_view label) {
    const std::optional<Rect> r = button_rect(label);
    // A missing label is a non-fatal failure that returns no actions, so the test goes on;
    // same_actions then fails on size unless nothing was wanted.
    if (!r) {
      ADD_FAILURE() << "no button " << label;
      return {};
    }
    // Clicks the centre, for example a rectangle {716, 476, 50, 36} is pressed at (741, 494).
    return click(r->x + r->w / 2, r->y + r->h / 2);
  }
  Rgba color_of(std::string_view shown) const {
    const TextDraw* t = text(shown);
    // The all -1 colour matches no theme channel, so a missing text fails the colour checks
    // instead of being dereferenced.
    return t != nullptr ? t->color : Rgba{-1, -1, -1, -1};
  }
};

// Order matters, and only kind, byte_arg and text_arg are compared; any other field of an action
// is ignored.
bool same_actions(const launcher::ActionList& got, const std::vector<launcher::Action>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i].kind != want[i].kind || got[i].byte_arg != want[i].byte_arg || got[i].text_arg != want[i].text_arg)
      return false;
  return true;
}

TEST_F(SetupWizardTest, EachStepOfEachTargetShowsItsTextsAndButtons) {
  using launcher::action;
  using launcher::step_action;
  // The notice is written into the wizard before it opens, and standalone also shrinks the window.
  // The shown and hidden texts must match exactly. Buttons are pressed in their listed order, each
  // found in the frame the previous click left.
  struct Case {
    const char* what;
    launcher::WizardState wizard;
    std::optional<std::string> notice;
    bool standalone;
    std::string title, step_line;
    std::vector<std::string> shown, hidden;
    std::vector<Pressed> buttons;
  };
  // The last case asks for step 7, past the four steps, and expects the Welcome texts. The phone
  // options case expects "Install on Phone" in place of "Install Now".
  const Case cases[] = {
      {"pc welcome", wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Welcome), {}, false,
       "Welcome to Quill Setup", "STEP 1 OF 4 \xc2\xb7 WELCOME \xc2\xb7 v1.4.0",
       {"Isolated local-first installation in %LOCALAPPDATA%\\Orvel"}, {},
       {{"Continue", {step_action(ActionKind::SetWizardStep, 1)}}, {"Cancel", {action(ActionKind::CloseWizard)}}}},
      {"pc options", wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Configure), {}, false, "Configure Quill",
       "STEP 2 OF 4 \xc2\xb7 CONFIGURATION \xc2\xb7 v1.4.0",
       {"INSTALLATION DIRECTORY  \xc2\xb7  17.9 MB REQUIRED", "Create Desktop shortcut",
        "Add to Windows Start Menu (Programs > ORVL)", "Register local-first Markdown (.md) & orvl:// protocol"},
       {},
       {{"Install Now", {action(ActionKind::WizardInstall)}}, {"Back", {step_action(ActionKind::SetWizardStep, 0)}}}},
      {"pc installing", wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Installing), {}, false,
       "Installing Quill\xe2\x80\xa6", "STEP 3 OF 4 \xc2\xb7 INSTALLING \xc2\xb7 v1.4.0",
       {"Step 1/4 \xc2\xb7 Initializing installer\xe2\x80\xa6", "10%"}, {"Back"}, {}},
      {"pc install failed", wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Installing), "disk full", false,
       "Installing Quill\xe2\x80\xa6", "STEP 3 OF 4 \xc2\xb7 INSTALLING \xc2\xb7 v1.4.0", {"Error: disk full", "0%"}, {},
       {{"Back", {step_action(ActionKind::SetWizardStep, 1)}}}},
      {"pc finish", wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Complete), {}, false,
       "Quill Setup Complete", "STEP 4 OF 4 \xc2\xb7 COMPLETE \xc2\xb7 v1.4.0",
       {"Quill v1.4.0 has been installed.", "Launch Quill when setup exits"}, {},
       {{"Finish", {action(ActionKind::CloseWizard), action(ActionKind::LaunchOnPc, "dev.orvl.quill")}}}},
      {"phone welcome", wizard_for("dev.orvl.quill", "Quill", true, WizardStep::Welcome), {}, false,
       "Welcome to Quill Setup", "ANDROID ADB INSTALLER \xc2\xb7 v1.4.0",
       {"Optional Desktop & Windows Start Menu shortcuts"}, {},
       {{"Cancel", {action(ActionKind::CloseWizard)}}}},
      {"phone options", wizard_for("dev.orvl.quill", "Quill", true, WizardStep::Configure), {}, false,
       "Configure Quill", "ANDROID ADB INSTALLER \xc2\xb7 v1.4.0",
       {"TARGET ANDROID DEVICE  \xc2\xb7  8.4 MB APK", "No USB Android device detected"},
       {"Create Desktop shortcut", "Install Now"},
       {{"Install on Phone", {action(ActionKind::WizardInstall)}}}},
      {"phone finish", wizard_for("dev.orvl.quill", "Quill", true, WizardStep::Complete), {}, false,
       "Quill Setup Complete", "ANDROID ADB INSTALLER \xc2\xb7 v1.4.0",
       {"Package installed on your connected Android device via ADB."}, {"Launch Quill when setup exits"},
       {{"Finish", {action(ActionKind::CloseWizard)}}}},
      {"launcher options", wizard_for(kLauncherId, "ORVL Launcher", false, WizardStep::Configure), {}, false,
       "Configure ORVL Launcher", "STEP 2 OF 4 \xc2\xb7 CONFIGURATION \xc2\xb7 v1.4.0",
       {"INSTALLATION DIRECTORY  \xc2\xb7  13.4 MB REQUIRED", "Register orvl:// protocol for one-click web installs"},
       {"Register local-first Markdown (.md) & orvl:// protocol"}, {}},
      {"launcher wizard for the phone stays a pc install", wizard_for(kLauncherId, "ORVL Launcher", true, WizardStep::Configure),
       {}, false, "Configure ORVL Launcher", "STEP 2 OF 4 \xc2\xb7 CONFIGURATION \xc2\xb7 v1.4.0",
       {"Create Desktop shortcut", "Install Now"}, {"Install on Phone"}, {}},
      {"standalone welcome", wizard_for(kLauncherId, "ORVL Launcher", false, WizardStep::Welcome), {}, true,
       "Welcome to ORVL Launcher Setup", "STEP 1 OF 4 \xc2\xb7 WELCOME \xc2\xb7 v1.4.0",
       {"Native GPU-accelerated application catalog & auto-updater"}, {},
       {{"Cancel", {action(ActionKind::QuitApp)}}}},
      {"standalone finish", wizard_for(kLauncherId, "ORVL Launcher", false, WizardStep::Complete), {}, true,
       "ORVL Launcher Setup Complete", "STEP 4 OF 4 \xc2\xb7 COMPLETE \xc2\xb7 v1.4.0", {}, {},
       {{"Finish", {step_action(ActionKind::FinishStandalone, 1)}}}},
      {"a step past the last shows the welcome", wizard_for("dev.orvl.quill", "Quill", false, static_cast<WizardStep>(7)),
       {}, false, "Welcome to Quill Setup", "STEP 1 OF 4 \xc2\xb7 WELCOME \xc2\xb7 v1.4.0", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.standalone = c.standalone;
    // The standalone cases draw into a 540 x 420 window instead of the fixture's 1080 x 680.
    if (c.standalone) width = 540, height = 420;
    launcher::WizardState w = c.wizard;
    // The case's notice replaces whatever wizard_for left. On the Installing step it shows as
    // "Error: ..." with a Back button, and 0% because no progress entry exists.
    w.notice = c.notice;
    open(w);
    EXPECT_TRUE(shows(c.title));
    EXPECT_TRUE(shows(c.step_line));
    for (const std::string& t : c.shown) EXPECT_TRUE(shows(t)) << t;
    for (const std::string& t : c.hidden) EXPECT_FALSE(shows(t)) << t;
    for (const Pressed& b : c.buttons) {
      const launcher::ActionList got = press_button(b.label);
      EXPECT_TRUE(same_actions(got, b.want)) << b.label << " gave " << got.size() << " actions";
    }
    // Clearing state and running SetUp again restores the catalog, the version and the installs
    // for the next case. ui is kept, so its state carries over and the next open() has to settle
    // it.
    state = {};
    SetUp();
    // Restores the window size a standalone case changed.
    width = 1080, height = 680;
  }
}

TEST_F(SetupWizardTest, OverlayButtonsRightAlignedInTheirRow) {
  open(wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Configure));
  // The 500 x 384 dialog centred in 1080 x 680: its body ends 24 px inside at x 766, the row 56 px above
  // its foot at y 476.
  const Rect install = *button_rect("Install Now");
  const Rect back = *button_rect("Back");
  // Install is 36 px high, Back is 92 px wide, and Back's right edge sits 10 px left of Install's
  // left edge. Both buttons are drawn on the modal layer.
  EXPECT_NEAR(install.x + install.w, 766, 0.5f);
  EXPECT_NEAR(install.y, 476, 0.5f);
  EXPECT_NEAR(install.h, 36, 0.5f);
  EXPECT_NEAR(back.w, 92, 0.5f);
  EXPECT_NEAR(back.x + back.w, install.x - 10, 0.5f);
  EXPECT_EQ(layer_of("Install Now"), ui::kModalLayer);
}

TEST_F(SetupWizardTest, ChecklistFollowsThePercentage) {
  // Done, Active and Pending are the three looks of a checklist item, shown by the colour of its
  // text and of its disc.
  enum Mark { Done, Active, Pending };
  struct Case {
    const char* app_id;
    uint8_t percent;
    bool failed;
    std::array<Mark, 4> marks;
  };
  const Case cases[] = {
      {kLauncherId, 60, false, {Done, Done, Active, Pending}},
      {kLauncherId, 88, false, {Done, Done, Done, Active}},
      {kLauncherId, 10, false, {Active, Pending, Pending, Pending}},
      {"dev.orvl.quill", 75, false, {Done, Done, Active, Pending}},
      {"dev.orvl.quill", 100, false, {Done, Done, Done, Done}},
      // With an error nothing is in progress: the item under way is drawn pending.
      {kLauncherId, 60, true, {Done, Done, Pending, Pending}},
  };
  const std::array<const char*, 4> launcher_items = {
      "Verify installer & prepare %LOCALAPPDATA%\\Orvel\\Launcher", "Unpack orvl-launcher.exe GPU runtime & assets",
      "Register orvl:// URI protocol in Windows Registry", "Create Windows Start Menu & Desktop shortcuts"};
  const std::array<const char*, 4> app_items = {
      "Verify release manifest & prepare directory", "Download application package payload",
      "Extract & write native binaries to disk", "Create Windows Start Menu & Desktop shortcuts"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.app_id) + " at " + std::to_string(c.percent));
    launcher::WizardState w = wizard_for(c.app_id, "App", false, WizardStep::Installing);
    if (c.failed) w.notice = "network down";
    // The wizard reads its percentage from the progress entry under the wizard's app id.
    state.progress[c.app_id] = {"Working", c.percent};
    open(w);
    // The launcher id gets its own four items; every other id gets the app items.
    const auto& items = std::string_view(c.app_id) == kLauncherId ? launcher_items : app_items;
    const DrawLayer& layer = ui.draw_list.layers[ui::kModalLayer];
    for (std::size_t k = 0; k < 4; ++k) {
      const TextDraw* t = text(items[k]);
      ASSERT_NE(t, nullptr) << items[k];
      // Only the red channel is compared. Pending uses text_dim while Done and Active both use
      // text, so the disc below is what tells Done from Active.
      EXPECT_EQ(t->color.r, c.marks[k] == Pending ? ui.theme.text_dim.r : ui.theme.text.r) << k;
      // The item's disc sits 26 px left of its text, one pixel lower.
      const RectIn* disc = nullptr;
      // A disc is matched by its place relative to the text origin and by its 16 px width. If
      // several match, the last one wins.
      for (const RectIn& r : layer.rects)
        if (std::abs(r.rect.x - (t->origin.x - 26)) < 0.01f && std::abs(r.rect.y - (t->origin.y + 1)) < 0.01f &&
            r.rect.w == 16)
          disc = &r;
      ASSERT_NE(disc, nullptr) << k;
      // Done is success at 0.2 alpha, Active is primary at 0.22, Pending is the plain surface
      // colour. Only green and alpha are checked.
      const Rgba want = c.marks[k] == Done     ? ui::with_alpha(ui.theme.success, 0.2f)
                        : c.marks[k] == Active ? ui::with_alpha(ui.theme.primary, 0.22f)
                                               : ui.theme.surface;
      EXPECT_FLOAT_EQ(disc->fill.g, want.g) << k;
      EXPECT_FLOAT_EQ(disc->fill.a, want.a) << k;
    }
    // The percentage is shown as the number followed by a percent sign, so 60 shows as "60%".
    EXPECT_TRUE(shows(std::to_string(c.percent) + "%"));
    // Cleared so the next case's app does not inherit this percentage.
    state.progress.clear();
  }
}

TEST_F(SetupWizardTest, CheckBoxesWriteTheWizardsOptions) {
  open(wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Configure));
  struct Row {
    const char* label;
    // A pointer to member lets one loop read each option as (*state.wizard).*flag.
    bool launcher::WizardState::* flag;
  };
  const Row rows[] = {{"Create Desktop shortcut", &launcher::WizardState::desktop_shortcut},
                      {"Add to Windows Start Menu (Programs > ORVL)", &launcher::WizardState::start_menu_shortcut},
                      {"Register local-first Markdown (.md) & orvl:// protocol", &launcher::WizardState::register_protocol}};
  for (const Row& r : rows) {
    const TextDraw* t = text(r.label);
    ASSERT_NE(t, nullptr) << r.label;
    // wizard_for ticks every option, so this first click inside the label unticks it. It returns
    // no actions because the box writes straight into state.wizard.
    const float x = t->origin.x + 5, y = t->origin.y + 6;
    EXPECT_TRUE(click(x, y).empty()) << r.label;
    EXPECT_FALSE((*state.wizard).*r.flag) << r.label;
    // The box itself (28 px left of the label) is part of the same area.
    click(t->origin.x - 20, y);
    EXPECT_TRUE((*state.wizard).*r.flag) << r.label;
  }
  // The last click left the pointer over a box, so the cursor kind is Pointer.
  EXPECT_EQ(ui.cursor_kind, window::CursorIcon::Pointer);
  // The launch option of the finish step, and the finish button reading it.
  state.wizard->step = WizardStep::Complete;
  settle(no_pointer(), 2);
  const TextDraw* launch = text("Launch Quill when setup exits");
  ASSERT_NE(launch, nullptr);
  click(launch->origin.x + 5, launch->origin.y + 6);
  // With launch_on_finish unticked, Finish returns only CloseWizard, without the LaunchOnPc the pc
  // finish case expects.
  EXPECT_FALSE(state.wizard->launch_on_finish);
  const launcher::ActionList got = press_button("Finish");
  EXPECT_TRUE(same_actions(got, {launcher::action(ActionKind::CloseWizard)}));
}

TEST_F(SetupWizardTest, TabsShowPassedCurrentAndLaterSteps) {
  open(wizard_for("dev.orvl.quill", "Quill", false, WizardStep::Installing));
  // On the Installing step, tabs before it use success, the current one uses text, and later ones
  // use text_disabled. They are compared by their green channel.
  EXPECT_EQ(color_of("1. Welcome").g, ui.theme.success.g);
  EXPECT_EQ(color_of("2. Options").g, ui.theme.success.g);
  EXPECT_EQ(color_of("3. Install").g, ui.theme.text.g);
  EXPECT_EQ(color_of("4. Finish").g, ui.theme.text_disabled.g);
  // Right-aligned: the last tab ends 24 px inside the dialog's right edge, each earlier one 12 px before.
  const TextDraw* finish = text("4. Finish");
  const TextDraw* install = text("3. Install");
  ASSERT_TRUE(finish && install);
  // Widths come from the same text engine and key, so the alignment check does not depend on font
  // metrics.
  const float finish_w = layout_width(ui.text_engine, finish->key);
  const float install_w = layout_width(ui.text_engine, install->key);
  // 790 is the dialog's right edge, (1080 + 500) / 2, so the last tab ends at 766.
  EXPECT_NEAR(finish->origin.x + finish_w, 790 - 24, 0.01f);
  EXPECT_NEAR(install->origin.x + install_w, finish->origin.x - 12, 0.01f);
}

TEST_F(SetupWizardTest, PhoneOptionsNameTheConnectedPhone) {
  state.device = phone("R58N12ABCDEF");
  open(wizard_for("dev.orvl.quill", "Quill", true, WizardStep::Configure));
  // The device line names the model and the last five characters of the serial, so "R58N12ABCDEF"
  // gives "BCDEF".
  EXPECT_TRUE(shows("Pixel 10 (ADB \xe2\x80\xa6" "BCDEF)"));
  state.device->model.reset();
  // Without a model the line falls back to "Android Phone". One frame is enough to redraw it.
  settle(no_pointer(), 1);
  EXPECT_TRUE(shows("Android Phone (ADB \xe2\x80\xa6" "BCDEF)"));
}

TEST_F(SetupWizardTest, CheckBoxAloneFlipsItsValueOnAClick) {
  bool value = false;
  bool changed = false;
  const Rect r{100, 100, 300, 26};
  // Drives wizard_check_box on its own. The point (200, 110) lies inside r = {100, 100, 300, 26}.
  const auto box = [&](ui::FrameInput in) {
    ui::begin_frame(ui, in, width, height, scale, dt);
    changed = wizard_check_box(ui, "box", r, value, "An option");
    ui::end_frame(ui);
  };
  box(pointer_at(200, 110));
  box(press_at(200, 110));
  // A press alone does not toggle the box; the value flips on the release that follows it.
  EXPECT_FALSE(changed);
  box(release_at(200, 110));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(value);
  // Checked: a primary box with the tick in the window's background colour.
  const DrawLayer& l = ui.draw_list.layers[ui::kPageLayer];
  ASSERT_FALSE(l.rects.empty());
  EXPECT_EQ(l.rects[0].fill.b, ui.theme.primary.b);
  ASSERT_EQ(l.icons.size(), 1u);
  EXPECT_EQ(l.icons[0].tint.r, ui.theme.bg.r);
  box(release_at(200, 110));  // a release without a press changes nothing
  EXPECT_FALSE(changed);
  EXPECT_TRUE(value);
}

}  // namespace
}  // namespace orvl::screens::test
