#pragma once
// The Linux form of the registration, through the desktop's own standards: an app's Start Menu shortcut is
// a desktop entry in the user's applications folder, its Desktop shortcut the same entry in the user's
// desktop folder, and the orvl:// scheme an x-scheme-handler/orvl default (set with xdg-mime) for a hidden
// entry of the launcher whose Exec line hands the link over as exactly one argument. The desktop database is
// refreshed where update-desktop-database exists. Removal takes away exactly what was added.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvl::installer {

inline constexpr const char* kSchemeMimeType = "x-scheme-handler/orvl";
// The launcher's hidden entry that orvl:// links open. App entries are named "orvl-app-...", so no app id
// can name this one.
inline constexpr const char* kLinksEntryName = "orvl-links.desktop";

// The class the launcher's window carries (X11 WM_CLASS) and its entries name in StartupWMClass, so a
// dock ties the running window to its entry whatever the executable is called.
inline constexpr const char* kLauncherWindowClass = "orvl-launcher";
// The launcher's icon in the user's icon theme folder (data folder/icons/hicolor/<size>/apps/<name>.png),
// named by the entries of the launcher and of apps without a cached logo.
inline constexpr const char* kLauncherIconName = "orvl-launcher";
inline constexpr const char* kLauncherIconSize = "256x256";
// Every entry's Categories: a main category of the desktop menu standard, so menus file it.
inline constexpr const char* kEntryCategories = "Utility;";

// The launcher's icon as a PNG file (the embedded window icon).
std::string_view launcher_icon_png();
// Where the launcher's icon is put; none without a data folder.
[[nodiscard]] std::optional<std::filesystem::path> launcher_icon_path();
// Puts the launcher's icon in place (only when it is missing or differs), and takes it away again.
void install_launcher_icon();
void remove_launcher_icon();

// The entry's file name for an app: "orvl-app-", the id with every byte other than an ASCII letter, digit,
// "." or "-" written as "_" and two hexadecimal digits, then ".desktop". The prefix keeps catalog ids from
// naming (and replacing) some other program's entry.
std::string app_entry_file_name(std::string_view app_id);

// The user's applications folder (data folder/applications); none without a home folder.
[[nodiscard]] std::optional<std::filesystem::path> applications_folder();
// The user's desktop folder: what "xdg-user-dir DESKTOP" names, else home/Desktop. None when it does not
// exist: a desktop entry is only put on a desktop the user has.
[[nodiscard]] std::optional<std::filesystem::path> desktop_entries_folder();

// A value for a desktop entry's string keys: "\" as "\\", line ends and tabs as \n, \r and \t, other
// control characters dropped, ill-formed UTF-8 replaced.
std::string desktop_entry_value(std::string_view text);
// One argument of an Exec line, before desktop_entry_value: as it is when it holds no reserved character,
// else in double quotes with ", `, $ and \ escaped by a backslash; "%" always doubled.
std::string exec_argument(std::string_view argument);

// The whole text of an app's entry (Icon: the app's cached logo, else the launcher's icon; the launcher's
// window class for the launcher's own; an "Uninstall" action running the installed launcher's uninstall
// switch when it is installed, the launcher's own entry always), none for a path that cannot be written into one (not UTF-8, or holding
// a line end).
[[nodiscard]]
std::optional<std::string> app_entry_text(std::string_view app_id, std::string_view display_name,
                                          const std::filesystem::path& exe);
// The whole text of the launcher's links entry for `launcher_exe`.
[[nodiscard]] std::optional<std::string> links_entry_text(const std::filesystem::path& launcher_exe);

void register_app_desktop_entries(std::string_view app_id, std::string_view display_name,
                                  const std::filesystem::path& exe, bool desktop_entry, bool menu_entry);
void unregister_app_desktop_entries(std::string_view app_id);
void register_links_entry(const std::filesystem::path& launcher_exe);
// Removes the links entry and the x-scheme-handler/orvl default that names it.
void remove_links_entry();

}  // namespace orvl::installer
