#include "installer/launch_command.hpp"

#include "installer/executable_format.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

std::expected<platform::Command, std::string> launch_command(const fs::path& exe, const fs::path& working_dir) {
  platform::Command command;
  command.working_dir = working_dir;
  command.creation_flags = platform::kCreateNoWindow;
#ifndef _WIN32
  if (executable_format(exe) == ExecutableFormat::kWindows) {
    if (!platform::find_on_path("wine")) {
      return std::unexpected(exe.filename().string() +
                             " is a Windows program; Wine is needed to run it here, and wine is not on the search path");
    }
    command.program = "wine";
    command.args = {exe.string()};
    return command;
  }
#endif
  command.program = exe.string();
  return command;
}

}  // namespace orvl::installer
