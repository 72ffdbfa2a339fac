#include "installer/desktop_entries.hpp"

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "catalog/paths.hpp"
#include "catalog/user_folders.hpp"
#include "common/records.hpp"
#include "installer/executable_format.hpp"
#include "installer/text.hpp"
#include "installer/tools.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

// The embedded window icon (see cmake/installer.cmake).
extern "C" const unsigned char orvl_picture_icon[];
extern "C" const std::size_t orvl_picture_icon_size;

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr const char* kMimeCacheName = "mimeinfo.cache";
constexpr const char* kMimeCacheHeader = "[MIME Cache]";
constexpr const char* kMimeAppsName = "mimeapps.list";

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> entry_path_text(const fs::path& path) {
  auto text = path_text(path);
  if (!text || text->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return text;
}

std::string full_path_text(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return platform::utf8_from_path(ec ? path : absolute);
}

// Desktop entries are written whole or not at all; those on the desktop must be executable to be trusted
// by the file managers that show them.
void write_entry(const fs::path& file, const std::string& text, mode_t mode) {
  if (!platform::write_file_atomic(file, text)) return;
  std::error_code ignored;
  fs::permissions(file, static_cast<fs::perms>(mode), fs::perm_options::replace, ignored);
}

// update-desktop-database where it exists, for the folder the entries went into. A cache left with no
// type in it (all our entries gone) is removed: it was only there for them.
void refresh_desktop_database(const fs::path& applications) {
  if (platform::find_on_path("update-desktop-database")) {
    run_best_effort(tool_command("update-desktop-database", {platform::utf8_from_path(applications)}));
  }
  const fs::path cache = applications / kMimeCacheName;
  if (auto text = platform::read_file(cache)) {
    if (platform::trim_white_space(*text) == kMimeCacheHeader) {
      std::error_code ec;
      fs::remove(cache, ec);
    }
  }
}

// The lines of mimeapps.list without our handler: every value naming the links entry is dropped from the
// x-scheme-handler/orvl keys, a key left empty goes, a group that lost its last key goes.
std::string without_links_handler(const std::string& text, bool& changed) {
  struct Group {
    std::string header;              // "" for lines before the first group
    std::vector<std::string> lines;  // keys, comments and blank lines
    bool lost_key = false;
  };
  std::vector<Group> groups(1);
  std::istringstream in(text);
  std::string line;
  const std::string key = std::string(kSchemeMimeType) + "=";
  while (std::getline(in, line)) {
    if (line.starts_with("[")) {
      groups.push_back({line, {}, false});
      continue;
    }
    if (!line.starts_with(key)) {
      groups.back().lines.push_back(line);
      continue;
    }
    std::string kept;
    std::istringstream values(line.substr(key.size()));
    std::string value;
    while (std::getline(values, value, ';')) {
      if (value.empty()) continue;
      if (value == kLinksEntryName) {
        changed = true;
        continue;
      }
      kept += value + ";";
    }
    if (kept.empty()) groups.back().lost_key = true;
    else groups.back().lines.push_back(key + kept);
  }
  std::string out;
  for (const Group& group : groups) {
    bool has_key = false;
    for (const std::string& l : group.lines) {
      if (!platform::trim_white_space(l).empty() && !l.starts_with("#")) has_key = true;
    }
    if (group.lost_key && !has_key) continue;
    if (!group.header.empty()) out += group.header + "\n";
    for (const std::string& l : group.lines) out += l + "\n";
  }
  return out;
}

// The user's mimeapps.list already makes the links entry the scheme's default.
bool scheme_default_is_ours() {
  const auto config = catalog::config_home_dir();
  if (!config) return false;
  const auto text = platform::read_file(*config / kMimeAppsName);
  if (!text) return false;
  std::istringstream in(*text);
  std::string line;
  bool in_defaults = false;
  const std::string ours = std::string(kSchemeMimeType) + "=" + kLinksEntryName;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) in_defaults = line == "[Default Applications]";
    else if (in_defaults && (line == ours || line == ours + ";")) return true;
  }
  return false;
}

void remove_scheme_default() {
  const auto config = catalog::config_home_dir();
  if (!config) return;
  const fs::path list = *config / kMimeAppsName;
  const auto text = platform::read_file(list);
  if (!text) return;
  bool changed = false;
  const std::string rest = without_links_handler(*text, changed);
  if (!changed) return;
  std::error_code ec;
  if (platform::trim_white_space(rest).empty()) fs::remove(list, ec);
  else (void)platform::write_file_atomic(list, rest);
}

std::optional<fs::path> installed_launcher() {
  const fs::path exe = catalog::launcher_exe_path();
  std::error_code ec;
  if (!fs::is_regular_file(exe, ec)) return std::nullopt;
  return exe;
}

// The app's cached logo when it is a PNG picture (a damaged or other kind of file would show as nothing),
// else the launcher's own icon.
std::string app_icon(std::string_view app_id) {
  static constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
  const std::optional<catalog::AppId> id = catalog::AppId::from_text(app_id);
  if (!id) return kLauncherIconName;
  const fs::path logo = catalog::app_media_path(*id, catalog::MediaKind::Logo);
  std::ifstream in(logo, std::ios::binary);
  std::string head(kPngSignature.size(), '\0');
  if (in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == kPngSignature) {
    if (auto text = entry_path_text(platform::path_from_utf8(full_path_text(logo)))) return *text;
  }
  return kLauncherIconName;
}

}  // namespace

std::string app_entry_file_name(std::string_view app_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "orvl-app-";
  for (const char c : app_id) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (keep) {
      name += c;
    } else {
      name += '_';
      name += kHex[byte >> 4];
      name += kHex[byte & 0xF];
    }
  }
  return name + ".desktop";
}

std::optional<fs::path> applications_folder() {
  auto data = catalog::data_home_dir();
  if (!data) return std::nullopt;
  return *data / "applications";
}

std::optional<fs::path> desktop_entries_folder() {
  // The folder that stands for home (USERPROFILE where it is set, as on Windows): the desktop is the one of
  // that home, so a profile of its own keeps its entries off the user's real desktop.
  const auto home = catalog::user_profile_dir();
  std::optional<fs::path> folder;
  if (platform::find_on_path("xdg-user-dir") && home) {
    platform::Command ask = tool_command("xdg-user-dir", {"DESKTOP"});
    ask.env.emplace_back("HOME", home->string());
    if (auto asked = platform::run(ask); asked && asked->status.success())
      folder = catalog::desktop_dir_from_tool(asked->out, home);
  }
  if (!folder && home) folder = *home / "Desktop";
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return std::nullopt;
  return folder;
}

std::string desktop_entry_value(std::string_view text) {
  std::string out;
  for (const char c : platform::lossy_utf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    }
  }
  return out;
}

std::string exec_argument(std::string_view argument) {
  const bool quote = argument.empty() || argument.find_first_of(kExecReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::optional<std::string> app_entry_text(std::string_view app_id, std::string_view display_name, const fs::path& exe) {
  const auto exe_text = entry_path_text(platform::path_from_utf8(full_path_text(exe)));
  if (!exe_text) return std::nullopt;
  const bool launcher = app_id == kLauncherAppId;
  const std::string folder = platform::utf8_from_path(platform::path_from_utf8(*exe_text).parent_path());
  std::string name = desktop_entry_value(platform::trim_white_space(display_name));
  if (name.empty()) name = desktop_entry_value(app_id);
  std::string exec = exec_argument(*exe_text);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\n";
  if (executable_format(exe) == ExecutableFormat::kWindows) {
    // A Windows build starts through Wine; the entry stays hidden while wine is not installed.
    exec = "wine " + exec;
    text += "TryExec=wine\n";
  }
  text += "Exec=" + desktop_entry_value(exec) + "\n";
  text += "Path=" + desktop_entry_value(folder) + "\n";
  text += "Icon=" + desktop_entry_value(launcher ? kLauncherIconName : app_icon(app_id)) + "\n";
  // Only the launcher's window class is known here: an app's window names its own.
  if (launcher) text += std::string("StartupWMClass=") + kLauncherWindowClass + "\n";
  text += std::string("Categories=") + kEntryCategories + "\n";
  text += "Terminal=false\n";
  // The desktop's counterpart of the Uninstall entry: the launcher removes the app, or itself.
  const std::optional<fs::path> uninstaller = launcher ? std::optional(exe) : installed_launcher();
  const auto uninstaller_text = uninstaller ? entry_path_text(platform::path_from_utf8(full_path_text(*uninstaller))) : std::nullopt;
  if (uninstaller_text) {
    text += "Actions=uninstall;\n\n[Desktop Action uninstall]\nName=Uninstall\n";
    text += "Exec=" + desktop_entry_value(exec_argument(*uninstaller_text) + " " +
                                          exec_argument("--uninstall=" + std::string(app_id))) + "\n";
  }
  return text;
}

std::optional<std::string> links_entry_text(const fs::path& launcher_exe) {
  const auto exe_text = entry_path_text(platform::path_from_utf8(full_path_text(launcher_exe)));
  if (!exe_text) return std::nullopt;
  // %u stands alone, so the desktop hands the link over as one argument, never through a shell.
  return std::string("[Desktop Entry]\nType=Application\nName=") + "ORVL Launcher" +
         "\nExec=" + desktop_entry_value(exec_argument(*exe_text)) + " %u\nMimeType=" + kSchemeMimeType +
         ";\nIcon=" + kLauncherIconName + "\nStartupWMClass=" + kLauncherWindowClass +
         "\nNoDisplay=true\nTerminal=false\n";
}

std::string_view launcher_icon_png() {
  return {reinterpret_cast<const char*>(orvl_picture_icon), orvl_picture_icon_size};
}

std::optional<fs::path> launcher_icon_path() {
  auto data = catalog::data_home_dir();
  if (!data) return std::nullopt;
  return *data / "icons" / "hicolor" / kLauncherIconSize / "apps" / (std::string(kLauncherIconName) + ".png");
}

void install_launcher_icon() {
  const auto icon = launcher_icon_path();
  if (!icon) return;
  const std::string_view bytes = launcher_icon_png();
  if (platform::read_file(*icon).value_or("") == bytes) return;
  if (!platform::create_dirs(icon->parent_path())) return;
  (void)platform::write_file_atomic(*icon, bytes);
}

void remove_launcher_icon() {
  const auto icon = launcher_icon_path();
  if (!icon) return;
  std::error_code ec;
  fs::remove(*icon, ec);
  // The folders made for it go again when nothing else lives in them.
  const fs::path data = *catalog::data_home_dir();
  for (fs::path folder = icon->parent_path(); folder != data && folder.has_relative_path(); folder = folder.parent_path()) {
    if (!fs::is_empty(folder, ec) || ec) break;
    fs::remove(folder, ec);
  }
}

void register_app_desktop_entries(std::string_view app_id, std::string_view display_name, const fs::path& exe,
                                  bool desktop_entry, bool menu_entry) {
  if (!desktop_entry && !menu_entry) return;
  install_launcher_icon();
  const auto text = app_entry_text(app_id, display_name, exe);
  const auto applications = applications_folder();
  if (text && menu_entry && applications && platform::create_dirs(*applications)) {
    write_entry(*applications / app_entry_file_name(app_id), *text, 0644);
  }
  if (text && desktop_entry) {
    if (auto desktop = desktop_entries_folder()) write_entry(*desktop / app_entry_file_name(app_id), *text, 0755);
  }
  if (applications) refresh_desktop_database(*applications);
}

void unregister_app_desktop_entries(std::string_view app_id) {
  const std::string name = app_entry_file_name(app_id);
  std::error_code ec;
  if (auto desktop = desktop_entries_folder()) fs::remove(*desktop / name, ec);
  const auto applications = applications_folder();
  if (!applications || !exists_no_follow(*applications / name)) return;
  fs::remove(*applications / name, ec);
  refresh_desktop_database(*applications);
}

void register_links_entry(const fs::path& launcher_exe) {
  install_launcher_icon();
  const auto text = links_entry_text(launcher_exe);
  const auto applications = applications_folder();
  if (!text || !applications || !platform::create_dirs(*applications)) return;
  const fs::path entry = *applications / kLinksEntryName;
  // Every start registers again; the desktop's tools (a third of a second) run only when something changed.
  if (platform::read_file(entry).value_or("") == *text && scheme_default_is_ours()) return;
  write_entry(entry, *text, 0644);
  run_best_effort(tool_command("xdg-mime", {"default", kLinksEntryName, kSchemeMimeType}));
  refresh_desktop_database(*applications);
}

void remove_links_entry() {
  remove_scheme_default();
  remove_launcher_icon();
  const auto applications = applications_folder();
  if (!applications || !exists_no_follow(*applications / kLinksEntryName)) return;
  std::error_code ec;
  fs::remove(*applications / kLinksEntryName, ec);
  refresh_desktop_database(*applications);
}

}  // namespace orvl::installer
