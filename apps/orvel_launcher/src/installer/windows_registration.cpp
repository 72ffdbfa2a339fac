#include "installer/windows_registration.hpp"

#include <system_error>
#include <vector>

#include "catalog/paths.hpp"
#include "catalog/user_folders.hpp"
#include "common/records.hpp"
#include "installer/registration.hpp"
#include "installer/text.hpp"
#include "installer/tools.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"
#include "orvl/platform/text/character_classes.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

void reg(std::vector<std::string> args) { run_best_effort(tool_command("reg", std::move(args))); }

void reg_set(const std::string& key, const std::string& value, const std::string& data) {
  reg({"add", key, "/v", value, "/d", data, "/f"});
}
void reg_set_default(const std::string& key, const std::string& data) { reg({"add", key, "/ve", "/d", data, "/f"}); }
void reg_set_dword(const std::string& key, const std::string& value, const std::string& data) {
  reg({"add", key, "/v", value, "/t", "REG_DWORD", "/d", data, "/f"});
}

// Registry values must name the file wherever the reader's current folder is.
fs::path full_path(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute;
}

// The text as one argument of a Windows command line: in double quotes, a quote inside as \". An id never
// holds a backslash, so no other rule applies. Without the quotes Windows splits at a space, and an id
// "a b" would uninstall the app "a".
std::string quoted_argument(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void make_shortcut(const std::string& shortcut, const std::string& exe, const std::string& folder,
                   const std::string& description) {
  platform::Command command = tool_command(
      "powershell", {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", shortcut_script()});
  command.env = {{kShortcutPathVar, shortcut},
                 {kShortcutTargetVar, exe},
                 {kShortcutFolderVar, folder},
                 {kShortcutDescriptionVar, description}};
  run_best_effort(command);
}

// The shortcut names an app was known to be installed under, over its releases.
std::vector<std::string> known_shortcut_names(std::string_view app_id) {
  if (app_id == kLauncherAppId) return {"ORVL Launcher.lnk"};
  if (app_id == "dev.orvl.mirel") return {"ORVL Mirels.lnk", "Orvel Mirel.lnk"};
  return {};
}

}  // namespace

const std::string& shortcut_script() {
  static const std::string script = std::string("$s=(New-Object -COM WScript.Shell).CreateShortcut($env:") +
                                    kShortcutPathVar + ");$s.TargetPath=$env:" + kShortcutTargetVar +
                                    ";$s.WorkingDirectory=$env:" + kShortcutFolderVar + ";$s.IconLocation=$env:" +
                                    kShortcutTargetVar + "+',0';$s.Description=$env:" + kShortcutDescriptionVar +
                                    ";$s.Save()";
  return script;
}

std::string sanitize_shortcut_name(std::string_view text) {
  std::string out;
  for (const char32_t cp : code_points(text)) {
    if (cp == U' ' || cp == U'-' || cp == U'_' || platform::text::is_letter_or_digit(cp)) platform::append_utf8(out, cp);
  }
  return out;
}

std::string shortcut_file_name(std::string_view display_name) {
  const std::string clean = sanitize_shortcut_name(display_name);
  return std::string(platform::trim_white_space(clean)) + ".lnk";
}

std::optional<std::string> app_shortcut_file_name(std::string_view app_id, std::string_view display_name) {
  const std::string by_name = shortcut_file_name(display_name);
  bool taken = by_name == ".lnk";
  for (const std::string_view other : {std::string_view(kLauncherAppId), std::string_view("dev.orvl.mirel")}) {
    if (other == app_id) continue;
    for (const std::string& known : known_shortcut_names(other)) {
      // Windows compares file names without regard to letter case.
      if (platform::equals_ignoring_ascii_case(known, by_name)) taken = true;
    }
  }
  if (!taken) return by_name;
  std::string by_id;
  for (const char c : app_id) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    if (keep) by_id += c;
  }
  // Windows drops dots at the end of a name, and one made of dots alone names no file.
  const std::string_view trimmed = platform::trim_char(by_id, '.');
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed) + ".lnk";
}

std::optional<fs::path> desktop_folder() {
  auto profile = catalog::user_profile_dir();
  if (!profile) return std::nullopt;
  return *profile / "Desktop";
}

std::optional<fs::path> start_menu_folder() {
  auto roaming = catalog::roaming_app_data_dir();
  if (!roaming) return std::nullopt;
  return *roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "ORVL";
}

void register_app_in_registry(std::string_view app_id, std::string_view display_name, const fs::path& exe_path,
                              bool desktop_shortcut, bool start_menu_shortcut) {
  const fs::path exe = full_path(exe_path);
  const auto exe_text = path_text(exe);
  if (!exe_text) return;
  const std::string folder = exe.has_parent_path() ? path_text(exe.parent_path()).value_or("") : "";
  const std::string name(display_name);

  // Windows runs the uninstall through the installed launcher when there is one: it knows how to remove
  // the app's files and registration. Otherwise the app's own executable gets the switch.
  std::string uninstaller = *exe_text;
  if (const fs::path launcher = catalog::launcher_exe_path(); file_exists(launcher)) {
    if (auto text = path_text(full_path(launcher))) uninstaller = *text;
  }
  const std::string uninstall_command = "\"" + uninstaller + "\" --uninstall=" + quoted_argument(app_id);

  const std::string key = kUninstallKeyPrefix + std::string(app_id);
  reg_set(key, "DisplayName", name);
  reg_set(key, "Publisher", kPublisher);
  reg_set(key, "DisplayIcon", *exe_text + ",0");
  reg_set(key, "InstallLocation", folder);
  reg_set(key, "DisplayVersion", kRegisteredDisplayVersion);
  reg_set(key, "UninstallString", uninstall_command);
  reg_set(key, "QuietUninstallString", uninstall_command);
  reg_set_dword(key, "NoModify", "1");
  reg_set_dword(key, "NoRepair", "1");

  if (auto file_name = path_text(exe.filename()); file_name && catalog::is_single_path_component(*file_name)) {
    const std::string app_paths = kAppPathsKeyPrefix + *file_name;
    reg_set_default(app_paths, *exe_text);
    reg_set(app_paths, "Path", folder);
  }

  if (!desktop_shortcut && !start_menu_shortcut) return;
  const std::optional<std::string> file_name = app_shortcut_file_name(app_id, display_name);
  std::vector<fs::path> shortcuts;
  if (!file_name) {
    // nothing can be named after this app; the icons are still refreshed below
  } else if (desktop_shortcut) {
    if (auto desktop = desktop_folder()) shortcuts.push_back(*desktop / *file_name);
  }
  if (file_name && start_menu_shortcut) {
    if (auto menu = start_menu_folder()) {
      (void)platform::create_dirs(*menu);  // a failure shows as a shortcut that could not be saved
      shortcuts.push_back(*menu / *file_name);
    }
  }
  for (const fs::path& shortcut : shortcuts) {
    if (auto text = path_text(shortcut)) make_shortcut(*text, *exe_text, folder, name);
  }
  run_best_effort(tool_command("ie4uinit.exe", {"-show"}));
}

void unregister_app_in_registry(std::string_view app_id) {
  reg({"delete", kUninstallKeyPrefix + std::string(app_id), "/f"});
  // An app's executable is always "<id>.exe"; the launcher's own App Paths key goes with its own uninstall.
  if (app_id != kLauncherAppId) reg({"delete", kAppPathsKeyPrefix + std::string(app_id) + ".exe", "/f"});

  const auto desktop = desktop_folder();
  const auto menu = start_menu_folder();
  bool removed_from_menu = false;
  std::error_code ec;
  for (const std::string& name : known_shortcut_names(app_id)) {
    if (desktop) fs::remove(*desktop / name, ec);
    if (menu && fs::remove(*menu / name, ec)) removed_from_menu = true;
  }
  // The last app's shortcut leaves no empty "ORVL" folder behind in the Start Menu.
  if (removed_from_menu && fs::is_directory(fs::symlink_status(*menu, ec)) && fs::is_empty(*menu, ec)) {
    fs::remove(*menu, ec);
  }
}

void register_uri_protocol_in_registry(const fs::path& launcher_exe) {
  const auto exe = path_text(full_path(launcher_exe));
  if (!exe) return;
  const std::string key = kUriSchemeKey;
  reg_set_default(key, "URL:ORVL Launcher Protocol");
  reg_set(key, "URL Protocol", "");
  reg_set_default(key + "\\DefaultIcon", "\"" + *exe + "\",0");
  reg_set_default(key + "\\shell\\open\\command", "\"" + *exe + "\" \"%1\"");
}

void remove_launcher_registry_keys() {
  reg({"delete", std::string(kAppPathsKeyPrefix) + "orvl-launcher.exe", "/f"});
  reg({"delete", kUriSchemeKey, "/f"});
}

}  // namespace orvl::installer
