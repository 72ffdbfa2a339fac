#pragma once
// Removing an app from this PC (its folder and its registration), the uninstall switch that Windows passes
// through an app's UninstallString, and the launcher's removal of itself.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/app_id.hpp"
#include "orvl/platform/process.hpp"

namespace orvl::installer {

// The variable through which the clean-up command gets the Launcher folder.
inline constexpr const char* kCleanupDirVar = "ORVL_CLEANUP_DIR";

// Removes the app folder with everything in it, then the registration. A folder that cannot be removed
// fails before anything is unregistered. The folder is first renamed to removing_folder(), so it is the
// whole app or nothing under the app's name.
[[nodiscard]] std::expected<void, std::string> uninstall_app(const catalog::AppId& app_id);
// The refusal of an uninstall whose id cannot be an AppId.
std::string invalid_app_id_text(std::string_view app_id);

// The hidden name an app folder takes while it is being removed: "." + its name + kRemovingSuffix beside it.
inline constexpr const char* kRemovingSuffix = ".removing";
std::filesystem::path removing_folder(const std::filesystem::path& app_folder);

// The app id named by the first uninstall switch among the arguments after the program's own:
// "--uninstall=<id>" or "/uninstall=<id>", and a bare "--uninstall", "/uninstall" or "-uninstall" (or an
// empty id) for the launcher itself. White space and then double quotes around an argument are ignored.
[[nodiscard]] std::optional<std::string> parse_uninstall_args(std::span<const std::string> argv);
// The same over this process's own arguments.
[[nodiscard]] std::optional<std::string> parse_uninstall_arg();

// Runs the uninstall the switch asked for; reports nothing. For the launcher: its registration, then on
// Windows a detached clean-up that waits for this process to end, ends every launcher process and removes
// the Launcher folder; where a running program's file can be removed, the folder is removed at once. An id
// that cannot be an AppId is ignored before anything is touched.
void uninstall_from_command_line(std::string_view app_id);

// The fixed clean-up command text for "cmd /C": the folder comes from kCleanupDirVar, so a path holding
// "%" or "&" reaches rmdir as it is. On Windows the text must reach cmd.exe as it stands, not re-quoted.
const std::string& cleanup_command_text();
// The whole clean-up command for `launcher_dir`, none for a folder that cannot safely be named that way.
[[nodiscard]] std::optional<platform::Command> cleanup_command(const std::filesystem::path& launcher_dir);

}  // namespace orvl::installer
