// The setup wizard: its frame (title bar, brand, step tabs, app icon, step line and title) and the four
// steps below it.
#include "screens/setup_wizard.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <orvel_ui/widgets.hpp>

#include "screens/app_icon.hpp"
#include "screens/wizard_texts.hpp"

namespace orvl::screens {
namespace {

using launcher::Action;
using launcher::ActionKind;

// Where the wizard's pieces go, from the area and the scale.
struct WizardLayout {
  float s = 1;    // scale
  float l = 1;    // hairline width
  float x0 = 0;   // body left
  float w0 = 0;   // body width
  float y0 = 0;   // body top (the app icon)
  float y1 = 0;   // top of the step's content
  float yb = 0;   // top of the buttons' row
};

// Every measure is a base-pixel offset times the scale, with the hairline held at 1 or more.
// Example at scale 2 with a = {0, 0, 800, 600}: l = 2, x0 = 48, w0 = 704, y0 = 2 + 132 = 134, y1 =
// 134 + 128 = 262, yb = 600 - 112 = 488.
WizardLayout layout_for(const ui::Ui& ui, Rect a) {
  WizardLayout g;
  g.s = ui.scale;
  g.l = std::max(g.s, 1.0f);
  g.x0 = a.x + 24 * g.s;
  g.w0 = a.w - 48 * g.s;
  // The title bar runs from one hairline below the top for 48 px, so the app icon starts 18 px
  // below the bar's bottom edge.
  g.y0 = a.y + g.l + 66 * g.s;
  // The icon is 48 px tall, so the step's content starts 16 px under it.
  g.y1 = g.y0 + 64 * g.s;
  // Buttons are 36 px tall, so starting 56 px above the bottom leaves a 20 px margin under them.
  g.yb = a.y + a.h - 56 * g.s;
  return g;
}

// The buttons' row, filled from its right end leftward, 10 px apart.
class ButtonRow {
 public:
  // right_ starts at the body's right edge. The first button added is the rightmost, so each step
  // adds its primary button first.
  ButtonRow(ui::Ui& ui, const WizardLayout& g) : ui_(ui), g_(g), right_(g.x0 + g.w0) {}
  // A button as wide as its label needs (14 px medium text and 64 px of margins), or `width` when given.
  bool add(std::string_view id, std::string_view label, std::optional<IconIndex> icon, ui::ButtonStyle style,
           float width = 0) {
    // Example at scale 1: a label measuring 60 px gives a 124 px button.
    if (width <= 0) width = ui::measure_text(ui_, label, {ui_.theme.text, 14, 500}) + 64 * g_.s;
    const Rect r{right_ - width, g_.yb, width, 36 * g_.s};
    // The next button ends 10 px left of this one; nothing stops the row from running past the
    // body's left edge.
    right_ = r.x - 10 * g_.s;
    // The row only places and draws the button; turning its click into an action is left to the
    // caller.
    return ui::button(ui_, id, r, label, icon, style, true);
  }

 private:
  ui::Ui& ui_;
  // g_ is held by reference, so a row must not outlive the layout it was built from; each step
  // builds its row from the g it was given.
  const WizardLayout& g_;
  float right_;
};

// An 85%-opaque surface panel with an 8 px radius and a border at least one physical pixel wide.
// The finish step passes a green border, the other steps the theme border.
void draw_box(ui::Ui& ui, Rect r, Rgba border) {
  const float s = ui.scale;
  ui::draw_rect(ui, r, {ui::Fill::solid(), ui::with_alpha(ui.theme.surface, 0.85f), 8 * s, border, std::max(s, 1.0f), 0});
}

void draw_title_bar(ui::Ui& ui, Rect a, bool standalone, const launcher::LauncherState& state) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = std::max(s, 1.0f);
  // The logo, the divider, the wordmark and the subtitle are all centred on this line.
  const float b = a.y + l + 24 * s;  // the bar's centre line
  ui::draw_rect(ui, {a.x + l, a.y + l, a.w - 2 * l, 48 * s},
                {ui::Fill::solid(), ui::with_alpha(t.surface, 0.92f), standalone ? 0.0f : t.radius_lg * s, {}, 0, 0});
  // A hairline at the bar's bottom edge separates the bar from the body.
  ui::draw_rect(ui, {a.x, a.y + l + 48 * s, a.w, l}, {ui::Fill::solid(), ui::with_alpha(t.border, 0.85f), 0, {}, 0, 0});

  float x = a.x + 24 * s;
  // Without a logo image, the divider moves left to where the logo would start, so no gap is left.
  if (state.logo_image) {
    ui::draw_image(ui, {x, b - 9 * s, 18 * s * 1.015625f, 18 * s}, *state.logo_image, ui::ImageFit::Contain, 0);
    // The logo's width is its 18 px height times a fixed factor, plus a 10 px gap before the
    // divider.
    x += 18 * s * 1.015625f + 10 * s;
  }
  ui::draw_rect(ui, {x, b - 8 * s, l, 16 * s}, {ui::Fill::solid(), t.border, 0, {}, 0, 0});
  const float x3 = x + 10 * s;
  // g is the distance from the wordmark's left edge to the subtitle: a fixed 38 px for the text
  // fallback, or the drawn wordmark's width plus 8 px.
  float g = 38 * s;
  if (state.wordmark_image) {
    ui::draw_image(ui, {x3, b - 4.75f * s, 9.5f * s * 4.368421f, 9.5f * s}, *state.wordmark_image,
                   ui::ImageFit::Contain, 0);
    g = 9.5f * s * 4.368421f + 8 * s;
  } else {
    ui::draw_text(ui, x3, b - 7.5f * s, "ORVL", {t.text, 12, 600});
  }
  ui::draw_text(ui, x3 + g, b - 7 * s, "Setup Wizard", {t.text_dim, 11.5f, 500});
}

// "1. Welcome" .. "4. Finish", right-aligned: passed steps green, the current one white, later ones grey.
void draw_step_tabs(ui::Ui& ui, Rect a, int step) {
  static constexpr std::array<std::string_view, 4> kTabs = {"1. Welcome", "2. Options", "3. Install", "4. Finish"};
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = std::max(s, 1.0f);
  // The 10.5 px tab text is raised 6.5 px above the bar's centre line.
  const float y = a.y + l + 24 * s - 6.5f * s;
  float right = a.x + a.w - 24 * s;
  // The tabs are walked from the last to the first because each one is placed against the running
  // right edge.
  for (int k = 3; k >= 0; --k) {
    // Example with step 2: "3. Install" in the text colour, tabs 1 and 2 in the success colour,
    // tab 4 disabled.
    const Rgba color = k == step ? t.text : k < step ? t.success : t.text_disabled;
    const ui::TextStyle style{color, 10.5f, 600};
    const float w = ui::measure_text(ui, kTabs[static_cast<std::size_t>(k)], style);
    ui::draw_text(ui, right - w, y, kTabs[static_cast<std::size_t>(k)], style);
    right -= w;
    if (k > 0) {
      right -= 12 * s;  // the gap before the next tab to the left
      // The separator sits 3 px into the 12 px gap and keeps the disabled colour whatever the
      // step.
      ui::draw_text(ui, right + 3 * s, y, "\xe2\x80\xba", {t.text_disabled, 10.5f, 400});
    }
  }
}

void welcome_step(ui::Ui& ui, const WizardLayout& g, bool standalone, const launcher::WizardState& w,
                  launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = g.s;
  // Uses welcome_texts, not wizard_texts, so a phone install still shows the PC app's welcome and
  // bullets.
  const WizardTexts& texts = welcome_texts(w);
  ui::draw_paragraph(ui, g.x0, g.y1, g.w0, texts.welcome, {t.text_muted, 12.5f, 400, FontFamily::NotoSans});
  // The 108 px box fits three rows 28 px apart, starting 14 px inside it. This matches the three
  // bullets in each text table.
  draw_box(ui, {g.x0, g.y1 + 46 * s, g.w0, 108 * s}, t.border);
  for (std::size_t k = 0; k < texts.bullets.size(); ++k) {
    const float y = g.y1 + 60 * s + 28 * s * static_cast<float>(k);
    ui::draw_icon(ui, {g.x0 + 12 * s, y + 2 * s, 12 * s, 12 * s}, icon::kCheck, t.success);
    // A width of w0 - 44 px from a 32 px indent keeps the text 12 px clear of the box's right
    // edge.
    ui::draw_ellipsized(ui, g.x0 + 32 * s, y, texts.bullets[k], {t.text, 12, 400}, std::max(g.w0 - 24 * s, 0.0f) - 20 * s);
  }
  ButtonRow row(ui, g);
  if (row.add("wiz_welcome_next", "Continue", icon::kCheck, ui::ButtonStyle::Primary))
    actions.push_back(launcher::step_action(ActionKind::SetWizardStep, 1));
  // Cancel has a fixed 96 px width. It quits the process in the standalone installer and only
  // closes the dialog otherwise.
  if (row.add("wiz_welcome_cancel", "Cancel", std::nullopt, ui::ButtonStyle::Ghost, 96 * s))
    actions.push_back(launcher::action(standalone ? ActionKind::QuitApp : ActionKind::CloseWizard));
}

void options_step(ui::Ui& ui, const WizardLayout& g, launcher::LauncherState& state, launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = g.s;
  const launcher::WizardState& w = *state.wizard;
  // The target is computed once and picks both the heading texts and whether options are offered.
  const WizardTarget target = wizard_target(w);
  const WizardTexts& texts = wizard_texts(target);
  draw_box(ui, {g.x0, g.y1, g.w0, 54 * s}, t.border);
  // The heading and the value share the box's width minus 11 px of padding on each side.
  const float inner = std::max(g.w0 - 22 * s, 0.0f);
  ui::draw_ellipsized(ui, g.x0 + 11 * s, g.y1 + 11 * s, texts.options_heading, {t.text_dim, 10, 600}, inner);
  // Shows the install folder for PC targets, or the detected phone for phone installs.
  ui::draw_ellipsized(ui, g.x0 + 11 * s, g.y1 + 27 * s, options_value_text(w, state),
                      {t.text_muted, 11.5f, 400, FontFamily::FiraMono}, inner);

  // Content starts 14 px below the 54 px box.
  const float y2 = g.y1 + 68 * s;
  // Phone installs offer no options, only a paragraph; kPhone's third option label is empty in any
  // case.
  if (target == WizardTarget::Phone) {
    ui::draw_paragraph(ui, g.x0, y2 + 4 * s, g.w0,
                       "This will download the signed release APK and install it directly onto your connected "
                       "Android phone over USB Debugging (ADB).",
                       {t.text_muted, 12.5f, 400, FontFamily::NotoSans});
  } else {
    // Each option names the WizardState bool it edits through a pointer to member, so one loop can
    // read and write all three.
    struct Option {
      std::string_view id, label;
      bool launcher::WizardState::* flag;
    };
    const Option options[] = {
        {"inst_opt_desktop", "Create Desktop shortcut", &launcher::WizardState::desktop_shortcut},
        {"inst_opt_startmenu", "Add to Windows Start Menu (Programs > ORVL)", &launcher::WizardState::start_menu_shortcut},
        {"inst_opt_assoc", texts.third_option, &launcher::WizardState::register_protocol},
    };
    for (std::size_t k = 0; k < std::size(options); ++k) {
      // The box works on a copy: the state is written only while the wizard is still open.
      bool value = (*state.wizard).*options[k].flag;
      // Rows are 26 px tall and 30 px apart.
      const Rect r{g.x0, y2 + 30 * s * static_cast<float>(k), g.w0, 26 * s};
      if (wizard_check_box(ui, options[k].id, r, value, options[k].label) && state.wizard)
        (*state.wizard).*options[k].flag = value;
    }
  }
  ButtonRow row(ui, g);
  // The primary label comes from the target's texts, e.g. "Install on Phone" for a phone install.
  if (row.add("wiz_install_btn", texts.install_label, icon::kCheck, ui::ButtonStyle::Primary))
    actions.push_back(launcher::action(ActionKind::WizardInstall));
  if (row.add("wiz_back_btn", "Back", std::nullopt, ui::ButtonStyle::Ghost, 92 * s))
    actions.push_back(launcher::step_action(ActionKind::SetWizardStep, 0));
}

void install_step(ui::Ui& ui, const WizardLayout& g, const launcher::LauncherState& state, launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = g.s, l = g.l;
  const launcher::WizardState& w = *state.wizard;
  // The install counts as failed whenever the wizard carries a notice.
  const bool failed = w.notice.has_value();
  // The default line and 10% stay shown until a progress entry for this app appears.
  std::string text = "Step 1/4 \xc2\xb7 Initializing installer\xe2\x80\xa6";
  uint32_t percent = 10;
  // A progress entry for the app wins over the notice. After a failure its last text and percent
  // still show, but the bar and text take the danger colour.
  if (const auto it = state.progress.find(w.app_id); it != state.progress.end()) {
    text = it->second.text;
    percent = it->second.percent;
  } else if (failed) {
    text = "Error: " + *w.notice;
    percent = 0;
  }
  // The fraction is capped at 1, so a percent above 100 fills the bar while the label still prints
  // the raw number.
  ui::draw_progress_bar(ui, {g.x0, g.y1, g.w0, 8 * s}, std::min(static_cast<float>(percent) / 100.0f, 1.0f),
                        failed ? t.danger : t.primary);
  // Leaves 48 px on the right for the percent label.
  ui::draw_ellipsized(ui, g.x0, g.y1 + 16 * s, text, {failed ? t.danger : t.text_muted, 12, 500}, g.w0 - 48 * s);
  const std::string shown_percent = std::to_string(percent) + "%";
  const ui::TextStyle percent_style{t.text, 12, 400, FontFamily::FiraMono};
  ui::draw_text(ui, g.x0 + g.w0 - ui::measure_text(ui, shown_percent, percent_style), g.y1 + 16 * s, shown_percent,
                percent_style);

  uint32_t previous = 0;
  // Fixed at four: each text table's checklist holds four items.
  for (std::size_t k = 0; k < 4; ++k) {
    const ChecklistItem& item = wizard_texts(wizard_target(w)).checklist[k];
    const float y = g.y1 + 40 * s + 25 * s * static_cast<float>(k);
    // An item is done once percent reaches its threshold. The first item not yet done is active,
    // because percent has passed the previous threshold. Example with kPcApp at 50%: item 1 (18)
    // is done, item 2 (75) is active since 50 >= 18, and items 3 and 4 are pending since 50 < 75
    // and 50 < 90.
    const bool done = percent >= item.done_at;
    // On failure no item is active, so the checklist shows only done and pending items.
    const bool active = !done && !failed && percent >= previous;
    previous = item.done_at;
    const Rect disc{g.x0, y + 1 * s, 16 * s, 16 * s};
    // A done item gets a green disc with a check, the active one a primary-coloured ring with a
    // dot, and a pending one a plain disc.
    if (done) {
      ui::draw_rect(ui, disc, {ui::Fill::solid(), ui::with_alpha(t.success, 0.2f), 8 * s, t.success, l, 0});
      ui::draw_icon(ui, {disc.x + 3 * s, disc.y + 3 * s, 10 * s, 10 * s}, icon::kCheck, t.success);
    } else if (active) {
      ui::draw_rect(ui, disc, {ui::Fill::solid(), ui::with_alpha(t.primary, 0.22f), 8 * s, t.primary, l, 0});
      ui::draw_rect(ui, {disc.x + 5 * s, disc.y + 5 * s, 6 * s, 6 * s}, {ui::Fill::solid(), t.primary, 3 * s, {}, 0, 0});
    } else {
      ui::draw_rect(ui, disc, {ui::Fill::solid(), t.surface, 8 * s, t.border, l, 0});
    }
    ui::draw_ellipsized(ui, g.x0 + 26 * s, y, item.text, {done || active ? t.text : t.text_dim, 12.5f, 400},
                        g.w0 - 30 * s);
  }
  // A running install cannot be cancelled; only a failed one offers a way back to the options.
  if (failed) {
    ButtonRow row(ui, g);
    // Back goes to step 1, Options, where Install can be pressed again.
    if (row.add("wiz_err_close_btn", "Back", std::nullopt, ui::ButtonStyle::Secondary, 96 * s))
      actions.push_back(launcher::step_action(ActionKind::SetWizardStep, 1));
  }
}

void finish_step(ui::Ui& ui, const WizardLayout& g, bool standalone, launcher::LauncherState& state,
                 launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = g.s;
  const launcher::WizardState& w = *state.wizard;
  // A green-bordered box 98 px tall; the launch check box sits 14 px below it.
  draw_box(ui, {g.x0, g.y1, g.w0, 98 * s}, ui::with_alpha(t.success, 0.45f));
  const float inner = std::max(g.w0 - 28 * s, 0.0f);
  ui::draw_ellipsized(ui, g.x0 + 14 * s, g.y1 + 14 * s, w.name + " v" + w.version + " has been installed.",
                      {t.text, 13.5f, 600}, inner);
  ui::draw_paragraph(ui, g.x0 + 14 * s, g.y1 + 36 * s, inner, finish_text(w),
                     {t.text_muted, 12, 400, FontFamily::NotoSans});
  // Only PC targets (an app or the launcher) offer to launch afterwards; phone installs skip the
  // check box.
  const bool on_pc = wizard_target(w) != WizardTarget::Phone;
  if (on_pc) {
    bool launch = w.launch_on_finish;
    const std::string label = "Launch " + w.name + " when setup exits";
    if (wizard_check_box(ui, "wiz_launch_on_finish", {g.x0, g.y1 + 112 * s, g.w0, 26 * s}, launch, label) &&
        state.wizard)
      state.wizard->launch_on_finish = launch;
  }
  ButtonRow row(ui, g);
  // Nothing happens without a click. launch_on_finish is read after the check box, so a tick made
  // in this same frame is included.
  if (!row.add("dl_modal_finish", "Finish", icon::kCheck, ui::ButtonStyle::Primary) || !state.wizard) return;
  const launcher::WizardState& now = *state.wizard;
  if (standalone) {
    // Standalone, the finish hands over through FinishStandalone, with launch_on_finish carried in
    // its step value as 1 or 0.
    actions.push_back(launcher::step_action(ActionKind::FinishStandalone, now.launch_on_finish ? 1 : 0));
    return;
  }
  // As a dialog, the wizard closes first and any PC launch follows in the same action list.
  actions.push_back(launcher::action(ActionKind::CloseWizard));
  if (!now.to_phone && now.launch_on_finish) actions.push_back(launcher::action(ActionKind::LaunchOnPc, now.app_id));
}

}  // namespace

void draw_setup_wizard(ui::Ui& ui, Rect area, bool standalone, launcher::LauncherState& state,
                       const std::optional<ui::BrandTextures>& brand, launcher::ActionList& actions) {
  if (!state.wizard) return;
  const ui::Theme& t = ui.theme;
  // shown_step folds an out-of-range step to 0, so the tabs, the texts and the switch all see
  // 0..3.
  const int step = shown_step(state.wizard->step);
  const WizardLayout g = layout_for(ui, area);
  const float s = g.s;

  draw_title_bar(ui, area, standalone, state);
  draw_step_tabs(ui, area, step);
  draw_app_icon(ui, {g.x0, g.y0, 48 * s, 48 * s}, state.wizard->app_id, state, brand);
  const float text_x = g.x0 + 64 * s;
  // The title texts run from 16 px right of the icon to the body's right edge, never at a negative
  // width.
  const float text_w = std::max(g.x0 + g.w0 - text_x, 0.0f);
  ui::draw_ellipsized(ui, text_x, g.y0 + 2 * s, step_line_text(*state.wizard, step),
                      {step == 3 ? t.success : t.primary, 10.5f, 600}, text_w);
  ui::draw_ellipsized(ui, text_x, g.y0 + 20 * s, step_title_text(*state.wizard, step), {t.text, 17, 600}, text_w);

  switch (step) {
    case 1: options_step(ui, g, state, actions); break;
    case 2: install_step(ui, g, state, actions); break;
    case 3: finish_step(ui, g, standalone, state, actions); break;
    // The default case covers step 0, Welcome.
    default: welcome_step(ui, g, standalone, *state.wizard, actions); break;
  }
}

}  // namespace orvl::screens
