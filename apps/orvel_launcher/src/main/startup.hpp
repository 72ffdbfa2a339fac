#pragma once
// The program's entry: decides how the process runs, builds everything the window's loop needs (window,
// renderer, pictures, toolkit, state, worker and mirror threads), sends the first jobs, opens the wizard a
// link or a first run asks for, runs the loop and tears everything down in order.

#include "main/frame_loop.hpp"

namespace orvl::main {

// The window attributes of the main window and of the standalone setup wizard, in logical pixels.
inline constexpr window::LogicalSize kMainWindowSize{1080, 680};
inline constexpr window::LogicalSize kMainWindowMinSize{720, 500};
inline constexpr window::LogicalSize kWizardWindowSize{540, 420};

// The creation attributes for a process of this mode (standalone or not) with this temporary title.
window::WindowAttributes launcher_window_attributes(bool standalone, std::string title,
                                                    std::optional<window::Icon> icon);

// The launcher's own setup wizard, as a first run opens it.
launcher::WizardState launcher_setup_wizard();

// The first jobs: the catalog sync, a device poll, and the media of every catalog entry that has any.
std::vector<WorkerJob> first_jobs(const launcher::LauncherState& state);

// Runs the program and returns its exit code; the stops (no event loop, no window, the loop failing) end
// the process with their message instead, and so may the actions (Cancel and Finish of the standalone
// wizard).
int launcher_main(const FrameBuilder& build_frame);

// Ends the process at once with `message` on standard error: the failures that leave no usable window.
[[noreturn]] void stop(const std::string& message);

}  // namespace orvl::main
