#pragma once
// The one place where a user request becomes a change of the state, a job for the worker, a call to the
// phone mirror, an uninstall, a toast, a change of the window or the end of the process.

#include "launcher/action.hpp"
#include "launcher/app.hpp"

namespace orvl::launcher {

// Applies one action. QuitApp and FinishStandalone may end the process and then do not return (with the
// real exit hook).
void dispatch_action(LauncherApp& app, Action action);

// Applies the frame's actions in order, each seeing the changes of the ones before it; an action that
// ends the process ends the list.
void dispatch_actions(LauncherApp& app, ActionList actions);

}  // namespace orvl::launcher
