#include "launcher/host.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "installer/self_install.hpp"

namespace orvl::launcher {

std::chrono::steady_clock::time_point hook_now(const LauncherHooks& hooks) {
  return hooks.now ? hooks.now() : std::chrono::steady_clock::now();
}

void hook_sleep(const LauncherHooks& hooks, std::chrono::milliseconds duration) {
  if (hooks.sleep) {
    hooks.sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

void hook_exit_process(const LauncherHooks& hooks, int code) {
  if (hooks.exit_process) {
    hooks.exit_process(code);
    return;
  }
  // The worker thread is never joined and may be inside a job: running static destructors under it
  // would pull its data away. Buffered output is written first, then the process ends at once.
  std::fflush(nullptr);
  std::_Exit(code);
}

std::expected<void, std::string> hook_start_detached(const LauncherHooks& hooks, const platform::Command& command) {
  return hooks.start_detached ? hooks.start_detached(command) : platform::spawn_detached(command);
}

bool hook_swap_in_progress(const LauncherHooks& hooks) {
  return hooks.swap_in_progress ? hooks.swap_in_progress() : installer::launcher_swap_in_progress();
}

}  // namespace orvl::launcher
