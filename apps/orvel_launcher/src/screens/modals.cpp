// Which dialog covers the page, its modal region before the page is built, and its drawing afterwards.
#include "screens/modals.hpp"

#include <algorithm>
#include <cmath>

#include <orvel_ui/widgets.hpp>

#include "screens/dialogs.hpp"
#include "screens/setup_wizard.hpp"

namespace orvl::screens {
namespace {

// Ramp ids and their fade times in and out, in seconds.
constexpr std::string_view kWizardRamp = "app_download_modal";
constexpr std::string_view kPromptRamp = "connect_phone_modal";
constexpr float kWizardIn = 0.2f, kWizardOut = 0.15f;
constexpr float kPromptIn = 0.22f, kPromptOut = 0.16f;
// A ramp forced down when another dialog takes over.
constexpr float kCutShort = 0.01f;

// The dialog at its place, moved down by `slide` x (1 - v) while it fades in, drawn at opacity v.
template <class Body>
void draw_faded(ui::Ui& ui, Rect d, float slide, float v, Body&& body) {
  d.y += slide * (1.0f - v);
  const float saved = ui.draw_list.opacity;
  ui.draw_list.opacity = std::min(v, 1.0f);
  body(d);
  ui.draw_list.opacity = std::clamp(saved, 0.0f, 1.0f);
}

}  // namespace

std::optional<DialogKind> due_dialog(const launcher::LauncherState& state) {
  if (state.wizard) return DialogKind::Wizard;
  if (state.uninstall_app_id) return DialogKind::Uninstall;
  if (state.prompt_device) return DialogKind::ConnectPrompt;
  return std::nullopt;
}

Rect dialog_rect(DialogKind kind, Point window, float s) {
  struct Size {
    float w, h;
  };
  static constexpr Size kSizes[] = {{500, 384}, {400, 176}, {420, 196}};
  const Size size = kSizes[static_cast<std::size_t>(kind)];
  // fmin takes the window's term when the fixed width is not a number; a window narrower than the margins
  // gives an empty dialog rather than one of negative width.
  const float w = std::max(std::fmin(size.w * s, window.x - 32 * s), 0.0f);
  const float h = size.h * s;
  return {(window.x - w) / 2, (window.y - h) / 2, w, h};
}

void preregister_modal(ui::Ui& ui, launcher::LauncherState& state) {
  if (state.prompt_device) state.last_prompt_device = state.prompt_device;
  const std::optional<DialogKind> kind = due_dialog(state);
  if (!kind) return;
  const Rect m = dialog_rect(*kind, ui.screen_size, ui.scale);
  ui.modal_rect = m;
  ui.last_modal_rect = m;
  ui.modal_drawn = true;
  ui.modal_active = true;
}

void draw_modals(ui::Ui& ui, launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand,
                 launcher::ActionList& actions) {
  const float s = ui.scale;
  if (state.wizard) {
    ui::animate_toggle(ui, kPromptRamp, false, kPromptIn, kCutShort);
    const float v = ui::animate_toggle(ui, kWizardRamp, true, kWizardIn, kWizardOut);
    if (v <= 0.005f) return;
    draw_faded(ui, dialog_rect(DialogKind::Wizard, ui.screen_size, s), 12 * s, v, [&](Rect d) {
      ui::begin_modal(ui, d);
      draw_setup_wizard(ui, d, false, state, brand, actions);
      ui::end_modal(ui);
    });
    return;
  }
  if (!state.uninstall_app_id) {
    ui::animate_toggle(ui, kWizardRamp, false, kWizardIn, kWizardOut);
    const bool offered = state.prompt_device.has_value();
    const float v = ui::animate_toggle(ui, kPromptRamp, offered, kPromptIn, kPromptOut);
    const std::optional<AndroidDevice>& d = offered ? state.prompt_device : state.last_prompt_device;
    if (v <= 0.005f || !d) return;
    const AndroidDevice device = *d;  // the buttons' actions must not see the state change under them
    draw_faded(ui, dialog_rect(DialogKind::ConnectPrompt, ui.screen_size, s), 14 * s, v, [&](Rect r) {
      ui::begin_modal(ui, r);
      draw_connect_prompt(ui, r, state, device, offered, actions);
      ui::end_modal(ui);
    });
    return;
  }
  ui::animate_toggle(ui, kWizardRamp, false, kWizardIn, kCutShort);
  ui::animate_toggle(ui, kPromptRamp, false, kPromptIn, kCutShort);
  const Rect d = dialog_rect(DialogKind::Uninstall, ui.screen_size, s);
  ui::begin_modal(ui, d);
  draw_uninstall_confirm(ui, d, state, *state.uninstall_app_id, actions);
  ui::end_modal(ui);
}

}  // namespace orvl::screens
