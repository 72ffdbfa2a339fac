// The per-user folders on Windows: the system's own variables, and nothing in their place while one is
// unset (the callers then use their relative fallbacks, "./installed_apps" for the base folder).
#include "catalog/user_folders.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> var_path(const char* name) {
  if (auto value = platform::env_var(name)) return platform::path_from_utf8(*value);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> home_dir() { return var_path("USERPROFILE"); }

std::optional<fs::path> data_home_dir() { return var_path("LOCALAPPDATA"); }

std::optional<fs::path> config_home_dir() { return var_path("APPDATA"); }

std::optional<fs::path> local_app_data_dir() { return var_path("LOCALAPPDATA"); }

std::optional<fs::path> user_profile_dir() { return var_path("USERPROFILE"); }

std::optional<fs::path> roaming_app_data_dir() { return var_path("APPDATA"); }

}  // namespace orvl::catalog
