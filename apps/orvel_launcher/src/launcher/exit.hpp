#pragma once
// Ending the launcher process without cutting a file operation in half or leaving scrcpy running.

#include "launcher/app.hpp"

namespace orvl::launcher {

// The longest the end waits for the worker to leave the launcher's own file swap.
inline constexpr std::chrono::milliseconds kSwapWaitLimit{2000};
// How often the wait looks again.
inline constexpr std::chrono::milliseconds kSwapWaitStep{10};

// Hides the window, destroys the mirror handle (which kills and reaps scrcpy), waits while the worker is
// inside the launcher's own file swap (at most kSwapWaitLimit), then ends the process with `code`
// without running static destructors under the still-running worker thread. Used by QuitApp,
// FinishStandalone and the window's close.
void end_launcher_process(LauncherApp& app, int code);

}  // namespace orvl::launcher
