#pragma once
// The setup wizard: four steps (Welcome, Options, Install, Finish) that install one app on this PC or on
// the connected phone. As a dialog over the page (catalog apps and the launcher's own update) or filling
// the whole window of the launcher's own installer (standalone). Its buttons return actions; only its
// option check boxes write the wizard's state themselves.

#include <optional>
#include <string_view>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"

namespace orvl::screens {

// The wizard of state.wizard in area; nothing when no wizard is open. standalone selects the installer's
// form: a square title bar, "Cancel" quits the process and "Finish" hands over to the installed launcher.
void draw_setup_wizard(ui::Ui& ui, Rect area, bool standalone, launcher::LauncherState& state,
                       const std::optional<ui::BrandTextures>& brand, launcher::ActionList& actions);

// An option of the wizard: an 18 px box and its label, the whole of r clickable. A click flips value;
// returns whether it did.
bool wizard_check_box(ui::Ui& ui, std::string_view id, Rect r, bool& value, std::string_view label);

}  // namespace orvl::screens
