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

// The whole text of an app's entry, none for a path that cannot be written into one (not UTF-8, or holding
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
