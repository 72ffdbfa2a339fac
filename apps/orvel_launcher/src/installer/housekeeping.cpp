/*
 * Removes leftovers of killed processes from the base folder. start_up_housekeeping checks the
 * folder's owner and recovers the launcher copy before sweeping. sweep_stale_temporaries collects
 * the fixed folders and each app folder under apps, and it deletes renamed uninstall leftovers
 * outright. sweep_folder deletes matching regular files older than kStaleTemporaryAge. The
 * returned count sums both kinds of removal.
 */
#include "installer/housekeeping.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "catalog/paths.hpp"
#include "installer/launcher_swap.hpp"
#include "installer/uninstall.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

// Only direct entries are looked at; an iterator error ends the loop quietly, so an unreadable
// folder adds 0.
std::size_t sweep_folder(const fs::path& folder, fs::file_time_type now) {
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!is_temporary_name(platform::utf8_from_path(path.filename()))) continue;
    std::error_code status_ec;
    // symlink_status makes a link bearing a temporary's name get skipped rather than followed.
    if (!fs::is_regular_file(fs::symlink_status(path, status_ec))) continue;
    const auto written = fs::last_write_time(path, status_ec);
    // A file whose time cannot be read is kept; with the 10-minute limit, a file written 9 minutes
    // ago stays and one written 11 minutes ago goes.
    if (status_ec || now - written < kStaleTemporaryAge) continue;
    if (fs::remove(path, status_ec)) ++removed;
  }
  return removed;
}

}  // namespace

bool is_temporary_name(const std::string& name) {
  if (name == kLauncherUpdateName) return true;
  if (name.ends_with(".downloading") || name.ends_with(".copying")) return true;
  // A desktop install's payload between its download and its move to "<id>.exe".
  if (name.ends_with(".exe.new")) return true;
  // For example, the ".<id>.exe.tmp-previous" build a reinstall keeps matches here.
  return name.starts_with(".") && name.find(".tmp-") != std::string::npos;
}

std::size_t sweep_stale_temporaries() {
  const fs::path base = catalog::base_dir();
  // The owner is checked again because this can be called without start_up_housekeeping.
  if (!catalog::check_base_dir_owner()) return 0;  // not ours: nothing in it is touched
  const auto now = fs::file_time_type::clock::now();
  std::vector<fs::path> folders = {base, catalog::launcher_dir(), base / "app_media", base / "device_frames"};
  std::size_t removed = 0;
  std::error_code ec;
  // A missing apps folder just leaves the fixed folders; symlinked entries are never entered.
  for (fs::directory_iterator it(base / "apps", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (!fs::is_directory(fs::symlink_status(it->path(), kind_ec))) continue;
    const std::string name = platform::utf8_from_path(it->path().filename());
    if (name.starts_with(".") && name.ends_with(kRemovingSuffix)) {
      // What an uninstall could not remove of an app it had already taken away.
      if (platform::remove_tree(it->path(), kind_ec) != static_cast<std::uintmax_t>(-1)) ++removed;
      continue;
    }
    folders.push_back(it->path());
  }
  for (const fs::path& folder : folders) removed += sweep_folder(folder, now);
  return removed;
}

void start_up_housekeeping() {
  if (!catalog::check_base_dir_owner()) return;  // another user's folder: nothing in it is touched
  (void)recover_launcher_copy();
  (void)sweep_stale_temporaries();
}

}  // namespace orvl::installer
