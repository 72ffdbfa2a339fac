#pragma once
// The per-user folders the program stores things in, named after the Windows variables that give them
// there. On Windows they are those variables alone (%LOCALAPPDATA%, %USERPROFILE%, %APPDATA%), and an unset
// one gives none. Elsewhere, where such a variable is unset (always on Linux), each maps onto the desktop's
// own standard folder, so an install is found again whatever the current folder is; the descriptions
// below are that mapping. Every call reads the environment anew and touches no disk.

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvl::catalog {

// The user's home folder: HOME while it is set (only an absolute value counts; a set but relative or empty
// HOME means there is none), else the home folder of the user's account entry.
[[nodiscard]] std::optional<std::filesystem::path> home_dir();

// The desktop's per-user data folder: XDG_DATA_HOME when it is absolute, else home/.local/share.
[[nodiscard]] std::optional<std::filesystem::path> data_home_dir();
// The desktop's per-user config folder: XDG_CONFIG_HOME when it is absolute, else home/.config.
[[nodiscard]] std::optional<std::filesystem::path> config_home_dir();

// LOCALAPPDATA while it is set (even to an empty value), else the data folder above.
[[nodiscard]] std::optional<std::filesystem::path> local_app_data_dir();

// USERPROFILE while it is set, else the home folder.
[[nodiscard]] std::optional<std::filesystem::path> user_profile_dir();

// APPDATA while it is set, else the config folder above.
[[nodiscard]] std::optional<std::filesystem::path> roaming_app_data_dir();

// The desktop folder from what "xdg-user-dir DESKTOP" printed: its text without the line ends, when it is
// an absolute path other than `home` (without a configured desktop the tool names the home folder itself,
// and entries do not go there); none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> desktop_dir_from_tool(std::string_view printed,
                                                                        const std::optional<std::filesystem::path>& home);

}  // namespace orvl::catalog
