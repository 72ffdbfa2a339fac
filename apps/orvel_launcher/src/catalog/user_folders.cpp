#include "catalog/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace fs = std::filesystem;

namespace {

// An XDG base folder variable: relative values are invalid and ignored, as the desktop's standard says.
std::optional<fs::path> absolute_var(const char* name) {
  auto value = platform::env_var(name);
  if (!value || value->empty() || fs::path(*value).is_relative()) return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> account_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return std::nullopt;
  }
  fs::path home = found->pw_dir;
  if (home.is_relative()) return std::nullopt;
  return home;
}

// The Windows variable's value while set, else the mapped folder, which is only looked for then: the base
// folder is asked for in every frame.
template <class Mapped>
std::optional<fs::path> windows_var_or(const char* name, Mapped mapped) {
  if (auto value = platform::env_var(name)) return fs::path(*value);
  return mapped();
}

std::optional<fs::path> xdg_or_home(const char* xdg_name, const fs::path& under_home) {
  if (auto xdg = absolute_var(xdg_name)) return xdg;
  if (auto home = home_dir()) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (platform::env_var("HOME")) return absolute_var("HOME");
  return account_home();
}

std::optional<fs::path> data_home_dir() { return xdg_or_home("XDG_DATA_HOME", fs::path(".local") / "share"); }

std::optional<fs::path> config_home_dir() { return xdg_or_home("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> local_app_data_dir() { return windows_var_or("LOCALAPPDATA", data_home_dir); }

std::optional<fs::path> user_profile_dir() { return windows_var_or("USERPROFILE", home_dir); }

std::optional<fs::path> roaming_app_data_dir() { return windows_var_or("APPDATA", config_home_dir); }

std::optional<std::filesystem::path> desktop_dir_from_tool(std::string_view printed,
                                                          const std::optional<std::filesystem::path>& home) {
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.remove_suffix(1);
  if (printed.empty()) return std::nullopt;
  std::filesystem::path folder(printed);
  if (!folder.is_absolute() || (home && folder == *home)) return std::nullopt;
  return folder;
}

}  // namespace orvl::catalog
