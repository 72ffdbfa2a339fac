#pragma once
// The frame root: everything the main window (or the standalone wizard window) shows in one frame, built
// from the launcher's state between begin_frame and end_frame. The user's requests come back as actions
// for the frame loop to dispatch after end_frame; the screens change the state only where they must keep
// something between frames themselves (the open card menu, the pane's split and rectangle, the wizard's
// options, the copy of the offered phone).

#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"

namespace orvl::screens {

// The page background, header, catalog body, phone pane, the one dialog due, and the toasts; in the
// standalone window only the window's frame and the wizard.
launcher::ActionList draw_frame_ui(ui::Ui& ui, launcher::LauncherState& state,
                                   const std::optional<ui::BrandTextures>& brand);

}  // namespace orvl::screens
