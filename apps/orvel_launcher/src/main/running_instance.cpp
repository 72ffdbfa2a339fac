/*
 * Tells a running launcher's window apart from any other window titled "ORVL" by the user that
 * owns its process and by its executable's file-name prefix.
 */
#include "main/running_instance.hpp"

#include <string>

#include "orvl/platform/process_info.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::main {

bool is_launcher_executable(const std::filesystem::path& program) {
  // Only the file name is tested, so a launcher in any folder counts, whatever follows the prefix.
  return platform::utf8_from_path(program.filename()).starts_with(kLauncherExePrefix);
}

bool is_running_launcher(uint32_t pid, uint32_t user) {
  const std::optional<uint32_t> owner = platform::process_owner(pid);
  // An unknown owner counts as a stranger, so its executable is never looked up.
  if (!owner || *owner != user) return false;
  const std::optional<std::filesystem::path> program = platform::process_executable(pid);
  return program && is_launcher_executable(*program);
}

winsys::WindowHandle find_running_launcher() {
  const uint32_t user = platform::current_user();
  for (const winsys::WindowHandle window : winsys::find_windows(kMainWindowTitle)) {
    const std::optional<uint32_t> pid = winsys::window_pid(window);
    if (pid && is_running_launcher(*pid, user)) return window;
  }
  return 0;
}

std::string host_window_title(uint32_t pid) { return std::string(kHostTitlePrefix) + std::to_string(pid); }

}  // namespace orvl::main
