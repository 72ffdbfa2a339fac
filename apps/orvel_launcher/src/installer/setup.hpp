#pragma once
// Whether a start without a deep link runs as the standalone setup wizard.

#include <filesystem>
#include <optional>

namespace orvl::installer {

// A copy started from a "downloads" folder always needs setup; any other copy (a build under "target"
// included) needs it while the launcher is not installed; the installed copy itself never does.
bool setup_needed_for(const std::optional<std::filesystem::path>& running_exe);
// The same for the running executable.
bool setup_needed();

}  // namespace orvl::installer
