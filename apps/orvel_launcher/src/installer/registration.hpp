#pragma once
// The Windows registration of apps and of the launcher: the per-user Uninstall entry, the App Paths key,
// Desktop and Start Menu shortcuts and the orvl:// scheme. Registry work goes through reg, shortcuts through
// powershell with WScript.Shell; each command runs after the one before has ended, and none of their
// outcomes is looked at.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvl::installer {

inline constexpr const char* kUninstallKeyPrefix = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kAppPathsKeyPrefix = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
inline constexpr const char* kUriSchemeKey = "HKCU\\Software\\Classes\\orvl";
// Written as every app's DisplayVersion, whichever version is installed.
inline constexpr const char* kRegisteredDisplayVersion = "0.3.2";
inline constexpr const char* kPublisher = "ORVL";
inline constexpr const char* kLauncherDisplayName = "ORVL Launcher";

// The variables through which the shortcut script gets its values (set for that one process).
inline constexpr const char* kShortcutPathVar = "ORVL_SHORTCUT_PATH";
inline constexpr const char* kShortcutTargetVar = "ORVL_SHORTCUT_TARGET";
inline constexpr const char* kShortcutFolderVar = "ORVL_SHORTCUT_FOLDER";
inline constexpr const char* kShortcutDescriptionVar = "ORVL_SHORTCUT_DESCRIPTION";

// The fixed PowerShell script that makes one shortcut from the four variables above. Values never become
// part of the script text: PowerShell has more quote characters than the apostrophe, so escaping them is
// not a safe way to put catalog text into a script.
const std::string& shortcut_script();

// Keeps the letters and digits (Unicode alphabetic or numeric), spaces, "-" and "_"; drops the rest.
std::string sanitize_shortcut_name(std::string_view text);
// The shortcut's file name for a display name: sanitized, trimmed, then ".lnk".
std::string shortcut_file_name(std::string_view display_name);
// USERPROFILE/Desktop, none while USERPROFILE is unset.
std::optional<std::filesystem::path> desktop_folder();
// APPDATA/Microsoft/Windows/Start Menu/Programs/ORVL, none while APPDATA is unset.
std::optional<std::filesystem::path> start_menu_folder();

// Writes the Uninstall entry and the App Paths key for `exe`, then the chosen shortcuts (and refreshes the
// shell's icons once when either choice is on). Does nothing for an app id that is not one path component
// or an executable path that is not UTF-8 text.
void register_app(std::string_view app_id, std::string_view display_name, const std::filesystem::path& exe,
                  bool desktop_shortcut, bool start_menu_shortcut);

// Deletes the Uninstall entry and, for an app other than the launcher, its App Paths key ("<id>.exe"); removes
// the app's known shortcuts and the Start Menu folder when that leaves it empty. Does nothing for an app id
// that is not one path component (an empty id would name the whole Uninstall key).
void unregister_app(std::string_view app_id);

// Points the orvl:// scheme at `launcher_exe`. Does nothing for a path that is not UTF-8 text.
void register_uri_protocol(const std::filesystem::path& launcher_exe);

// At every start: with the launcher installed, the scheme and the launcher's Uninstall entry point at the
// installed copy (no shortcuts); otherwise the scheme points at `running_exe`, and with none nothing is done.
void ensure_launcher_registered_for(const std::optional<std::filesystem::path>& running_exe);
// The same for the running executable.
void ensure_launcher_registered();

}  // namespace orvl::installer
