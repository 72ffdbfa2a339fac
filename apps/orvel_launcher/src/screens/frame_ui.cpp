#include "screens/frame_ui.hpp"

#include <algorithm>

#include <orvel_ui/toast.hpp>
#include <orvel_ui/widgets.hpp>

#include "screens/header.hpp"
#include "screens/modals.hpp"
#include "screens/phone_pane.hpp"
#include "screens/screen_kit.hpp"
#include "screens/setup_wizard.hpp"

namespace orvl::screens {

launcher::ActionList draw_frame_ui(ui::Ui& ui, launcher::LauncherState& state,
                                   const std::optional<ui::BrandTextures>& brand) {
  launcher::ActionList actions;
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, W = ui.screen_size.x, H = ui.screen_size.y;

  if (state.standalone) {
    // The borderless wizard window is the wizard alone: its frame, no page, no header, no toasts, and
    // no phone window embedded in it.
    state.pane_rect.visible = false;
    ui::set_layer(ui, ui::kPageLayer);
    ui::draw_rect(ui, {0, 0, W, H}, solid(t.bg, 0, ui::with_alpha(t.border, 0.95f), hairline(ui)));
    draw_setup_wizard(ui, {0, 0, W, H}, true, state, brand, actions);
    return actions;
  }

  // The dialog due in this frame claims its region before any page widget is built, so nothing under it
  // answers the pointer, not even in the frame it opens.
  preregister_modal(ui, state);

  ui::set_layer(ui, ui::kPageLayer);
  ui::draw_rect(ui, {0, 0, W, H}, solid(t.bg, 0));
  draw_header(ui, state, brand, actions);
  const float page_top = kHeaderHeight * s;
  const float page_h = std::max(H - page_top, 0.0f);
  draw_page_and_phone_pane(ui, {0, page_top, W, page_h}, state, brand, actions);

  // The one dialog shown, above the page and any open menu.
  draw_modals(ui, state, brand, actions);

  ui::set_layer(ui, ui::kOverlayLayer);
  ui::draw_toasts(ui, state.toasts, {24 * s, 84 * s, W - 48 * s, page_h - 48 * s});
  ui::set_layer(ui, ui::kPageLayer);
  return actions;
}

}  // namespace orvl::screens
