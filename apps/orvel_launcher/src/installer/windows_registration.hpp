#pragma once
// The Windows form of the registration: the per-user Uninstall entry, the App Paths key, Desktop and Start
// Menu shortcuts and the orvl:// scheme. Registry work goes through reg, shortcuts through powershell with
// WScript.Shell; each command runs after the one before has ended, and none of their outcomes is looked at.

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
// The shortcut's file name for an app: shortcut_file_name of its display name, except where that would be
// ".lnk" alone or a name another app's shortcuts are known by (another app named "ORVL Launcher" must not
// replace the launcher's): then the app id's letters, digits, ".", "-" and "_". None when that is empty too.
[[nodiscard]] std::optional<std::string> app_shortcut_file_name(std::string_view app_id, std::string_view display_name);
// USERPROFILE/Desktop (the home folder where USERPROFILE is unset); none without either.
[[nodiscard]] std::optional<std::filesystem::path> desktop_folder();
// APPDATA/Microsoft/Windows/Start Menu/Programs/ORVL (the config folder where APPDATA is unset); none without
// either.
[[nodiscard]] std::optional<std::filesystem::path> start_menu_folder();

// The registry and shortcut steps behind register_app, unregister_app and register_uri_protocol
// (registration.hpp says what each does).
void register_app_in_registry(std::string_view app_id, std::string_view display_name,
                              const std::filesystem::path& exe, bool desktop_shortcut, bool start_menu_shortcut);
void unregister_app_in_registry(std::string_view app_id);
void register_uri_protocol_in_registry(const std::filesystem::path& launcher_exe);
// The launcher's own App Paths key and the orvl:// scheme, removed by the launcher's own uninstall.
void remove_launcher_registry_keys();

}  // namespace orvl::installer
