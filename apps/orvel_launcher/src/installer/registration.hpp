#pragma once
// The registration of apps and of the launcher with the system: whatever lets the user find and start an
// installed app and makes orvl:// links open the launcher. The form it takes is registration_style()'s:
// the Windows registry and shortcuts (windows_registration.hpp) or the desktop's own standards
// (desktop_entries.hpp). Registration is best effort: nothing here fails an install.

#include <filesystem>
#include <optional>
#include <string_view>

#include "catalog/app_id.hpp"
#include "installer/registration_style.hpp"

namespace orvl::installer {

inline constexpr const char* kLauncherDisplayName = "ORVL Launcher";

// Registers `exe` as the app (on Windows the Uninstall entry and the App Paths key), then the chosen
// shortcuts (a desktop entry in the desktop's applications folder stands for the Start Menu shortcut) and
// refreshes the shell's view once when either choice is on. Does nothing for an executable path that is not
// UTF-8 text.
void register_app(const catalog::AppId& app_id, std::string_view display_name, const std::filesystem::path& exe,
                  bool desktop_shortcut, bool start_menu_shortcut);

// Removes the app's registration and its shortcuts (on Windows those under its known names; desktop
// entries are named by the app id, so all of them). The id is an AppId because an empty one would name the
// whole Uninstall key.
void unregister_app(const catalog::AppId& app_id);

// Points the orvl:// scheme at `launcher_exe`, which then gets each link as its one argument. Does nothing
// for a path that is not UTF-8 text.
void register_uri_protocol(const std::filesystem::path& launcher_exe);

// Removes what only the launcher registers: the orvl:// scheme (and on Windows its App Paths key).
void unregister_launcher_extras();

// At every start: with the launcher installed, the scheme and the launcher's Uninstall entry point at the
// installed copy (no shortcuts); otherwise the scheme points at `running_exe`, and with none nothing is done.
void ensure_launcher_registered_for(const std::optional<std::filesystem::path>& running_exe);
// The same for the running executable, after the start-up housekeeping of the base folder (a launcher left
// under its old name by a cut-short update is put back, stale temporaries are swept).
void ensure_launcher_registered();

}  // namespace orvl::installer
