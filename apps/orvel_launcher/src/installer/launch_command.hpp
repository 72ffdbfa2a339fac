#pragma once
// How a desktop app's file is started here: a program for this system directly, a Windows program through
// Wine when wine is on the search path.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "orvl/platform/process.hpp"

namespace orvl::installer {

// The command that starts `exe` with no arguments in `working_dir`; fails with a clear text for a Windows
// program while wine is not on the search path ("Exec format error" says nothing to a user).
[[nodiscard]]
std::expected<platform::Command, std::string> launch_command(const std::filesystem::path& exe,
                                                             const std::filesystem::path& working_dir);

// Why `exe` cannot start here, point first (a toast keeps only its start), or none when it can: a Windows
// program while wine is not on the search path.
[[nodiscard]] std::optional<std::string> missing_runner_text(const std::filesystem::path& exe);

}  // namespace orvl::installer
