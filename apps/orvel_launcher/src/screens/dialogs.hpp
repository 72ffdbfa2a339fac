#pragma once
// The two small dialogs' contents, each drawn inside its own modal scope at D. Called by draw_modals.

#include "common/records.hpp"
#include "launcher/action.hpp"
#include "launcher/state.hpp"
#include <orvel_ui/ui.hpp>

namespace orvl::screens {

// "USB DEVICE DETECTED" for device d; its buttons are disabled while the prompt fades out (enabled false).
void draw_connect_prompt(ui::Ui& ui, Rect D, const launcher::LauncherState& state, const AndroidDevice& d,
                         bool enabled, launcher::ActionList& actions);

// "Uninstall {}?" for the app id, named by its catalog record when it has one.
void draw_uninstall_confirm(ui::Ui& ui, Rect D, const launcher::LauncherState& state, const std::string& app_id,
                            launcher::ActionList& actions);

}  // namespace orvl::screens
