// The per-user folders on a desktop with the XDG standard: the Windows variables while set, else the
// desktop's own folders.
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalog/user_folders.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace fs = std::filesystem;

namespace {

// An XDG base folder variable: relative values are invalid and ignored, as the desktop's standard says.
std::optional<fs::path> absolute_var(const char* name) {
  auto value = platform::env_var(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path path = platform::path_from_utf8(*value);
  if (path.is_relative()) return std::nullopt;
  return path;
}

std::optional<fs::path> account_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return std::nullopt;
  }
  fs::path home = platform::path_from_utf8(found->pw_dir);
  if (home.is_relative()) return std::nullopt;
  return home;
}

// The Windows variable's value while set, else the mapped folder, which is only looked for then: the base
// folder is asked for in every frame.
template <class Mapped>
std::optional<fs::path> windows_var_or(const char* name, Mapped mapped) {
  if (auto value = platform::env_var(name)) return platform::path_from_utf8(*value);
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

}  // namespace orvl::catalog
