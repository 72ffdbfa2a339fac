// The uninstall switch, on its own: it reads the process's arguments, which anyone who can start the
// program writes.

#include <vector>

#include "common/records.hpp"
#include "installer/uninstall.hpp"
#include "orvl/platform/strings/system_text.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::installer {

std::optional<std::string> parse_uninstall_args(std::span<const std::string> argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (!platform::is_valid_utf8(argv[i])) continue;  // not text: cannot be the switch
    const std::string_view arg = platform::trim_char(platform::trim_white_space(argv[i]), '"');
    if (arg == "/uninstall" || arg == "-uninstall" || arg == "--uninstall") return std::string(kLauncherAppId);
    for (const std::string_view prefix : {std::string_view("--uninstall="), std::string_view("/uninstall=")}) {
      if (arg.starts_with(prefix)) {
        const std::string_view id = platform::trim_char(platform::trim_white_space(arg.substr(prefix.size())), '"');
        return id.empty() ? std::string(kLauncherAppId) : std::string(id);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> parse_uninstall_arg() {
  std::vector<std::string> argv{std::string()};  // the program's own place, which is never the switch
  for (std::string& arg : platform::command_line_arguments()) argv.push_back(std::move(arg));
  return parse_uninstall_args(argv);
}

}  // namespace orvl::installer
