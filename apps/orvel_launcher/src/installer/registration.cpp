/*
 * Sends each registration request either to the Windows registry or to desktop entries, going by
 * registration_style(). The style is read again on every call, so a test's choice takes effect at
 * once. ensure_launcher_registered_for prefers the installed launcher copy and falls back to the
 * running executable. ensure_launcher_registered runs the start-up housekeeping first, so a
 * launcher that housekeeping put back already counts as installed.
 */
#include "installer/registration.hpp"

#include <system_error>

#include "catalog/paths.hpp"
#include "common/records.hpp"
#include "installer/desktop_entries.hpp"
#include "installer/housekeeping.hpp"
#include "installer/windows_registration.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

bool windows() { return registration_style() == RegistrationStyle::kWindowsRegistry; }

// An error from the check counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

void register_app(const catalog::AppId& app_id, std::string_view display_name, const fs::path& exe,
                  bool desktop_shortcut, bool start_menu_shortcut) {
  const std::string& id = app_id.text();
  if (windows()) register_app_in_registry(id, display_name, exe, desktop_shortcut, start_menu_shortcut);
  else register_app_desktop_entries(id, display_name, exe, desktop_shortcut, start_menu_shortcut);
}

void unregister_app(const catalog::AppId& app_id) {
  if (windows()) unregister_app_in_registry(app_id.text());
  else unregister_app_desktop_entries(app_id.text());
}

void register_uri_protocol(const fs::path& launcher_exe) {
  if (windows()) register_uri_protocol_in_registry(launcher_exe);
  else register_links_entry(launcher_exe);
}

void unregister_launcher_extras() {
  if (windows()) remove_launcher_registry_keys();
  else remove_links_entry();
}

void ensure_launcher_registered_for(const std::optional<fs::path>& running_exe) {
  const fs::path installed = catalog::launcher_exe_path();
  // The installed copy wins even when another copy is running, so links open the installed one;
  // the two false arguments mean no shortcuts are made here.
  if (file_exists(installed)) {
    register_uri_protocol(installed);
    register_app(catalog::launcher_app_id(), kLauncherDisplayName, installed, false, false);
    return;
  }
  if (running_exe) register_uri_protocol(*running_exe);
}

void ensure_launcher_registered() {
  start_up_housekeeping();
  ensure_launcher_registered_for(platform::current_exe_path());
}

}  // namespace orvl::installer
