#include "installer/desktop_entries.hpp"

#include <sys/stat.h>

#include <sstream>
#include <system_error>
#include <vector>

#include "catalog/user_folders.hpp"
#include "installer/executable_format.hpp"
#include "installer/text.hpp"
#include "installer/tools.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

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
  return (ec ? path : absolute).string();
}

// Desktop entries are written whole or not at all; those on the desktop must be executable to be trusted
// by the file managers that show them.
void write_entry(const fs::path& file, const std::string& text, mode_t mode) {
  if (!platform::write_file_atomic(file, text)) return;
  ::chmod(file.c_str(), mode);
}

// update-desktop-database where it exists, for the folder the entries went into. A cache left with no
// type in it (all our entries gone) is removed: it was only there for them.
void refresh_desktop_database(const fs::path& applications) {
  if (platform::find_on_path("update-desktop-database")) {
    run_best_effort(tool_command("update-desktop-database", {applications.string()}));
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
  const auto home = catalog::home_dir();
  std::optional<fs::path> folder;
  if (platform::find_on_path("xdg-user-dir")) {
    if (auto asked = platform::run(tool_command("xdg-user-dir", {"DESKTOP"})); asked && asked->status.success())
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
  const auto exe_text = entry_path_text(fs::path(full_path_text(exe)));
  if (!exe_text) return std::nullopt;
  const std::string folder = fs::path(*exe_text).parent_path().string();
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
  text += "Terminal=false\n";
  return text;
}

std::optional<std::string> links_entry_text(const fs::path& launcher_exe) {
  const auto exe_text = entry_path_text(fs::path(full_path_text(launcher_exe)));
  if (!exe_text) return std::nullopt;
  // %u stands alone, so the desktop hands the link over as one argument, never through a shell.
  return std::string("[Desktop Entry]\nType=Application\nName=") + "ORVL Launcher" +
         "\nExec=" + desktop_entry_value(exec_argument(*exe_text)) + " %u\nMimeType=" + kSchemeMimeType +
         ";\nNoDisplay=true\nTerminal=false\n";
}

void register_app_desktop_entries(std::string_view app_id, std::string_view display_name, const fs::path& exe,
                                  bool desktop_entry, bool menu_entry) {
  if (!desktop_entry && !menu_entry) return;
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
  const auto applications = applications_folder();
  if (!applications || !exists_no_follow(*applications / kLinksEntryName)) return;
  std::error_code ec;
  fs::remove(*applications / kLinksEntryName, ec);
  refresh_desktop_database(*applications);
}

}  // namespace orvl::installer
