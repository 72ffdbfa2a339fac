/*
 * Builds the command that starts a desktop app's file. On systems other than Windows, a Windows
 * program goes through wine, and launch_command fails with missing_runner_text's message when wine
 * is not on the search path.
 */
#include "installer/launch_command.hpp"

#include "installer/executable_format.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

std::optional<std::string> missing_runner_text(const fs::path& exe) {
#ifndef _WIN32
  if (executable_format(exe) == ExecutableFormat::kWindows && !platform::find_on_path("wine"))
    return "Needs Wine to run here: " + platform::utf8_from_path(exe.filename()) + " is a Windows program, and wine is not installed";
#else
  (void)exe;
#endif
  return std::nullopt;
}

std::expected<platform::Command, std::string> launch_command(const fs::path& exe, const fs::path& working_dir) {
  platform::Command command;
  command.working_dir = working_dir;
  command.creation_flags = platform::kCreateNoWindow;
#ifndef _WIN32
  if (executable_format(exe) == ExecutableFormat::kWindows) {
    if (auto missing = missing_runner_text(exe)) return std::unexpected(std::move(*missing));
    command.program = "wine";
    // The program path becomes wine's single argument; the working folder and no-window flag set
    // above still apply.
    command.args = {platform::utf8_from_path(exe)};
    return command;
  }
#endif
  command.program = platform::utf8_from_path(exe);
  return command;
}

}  // namespace orvl::installer
