/*
 * Ends the process in a fixed order so nothing outlives the launcher.
 */
#include "launcher/exit.hpp"

namespace orvl::launcher {

void end_launcher_process(LauncherApp& app, int code) {
  if (app.window) app.window->hide();
  app.mirror.reset();
  const auto deadline = hook_now(app.hooks) + kSwapWaitLimit;
  while (hook_swap_in_progress(app.hooks) && hook_now(app.hooks) < deadline) hook_sleep(app.hooks, kSwapWaitStep);
  // Set before the exit hook, so a test hook that returns still leaves the flag visible.
  app.exit_requested = true;
  hook_exit_process(app.hooks, code);
}

}  // namespace orvl::launcher
