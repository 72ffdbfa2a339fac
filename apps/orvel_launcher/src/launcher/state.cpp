/*
 * Builds the launcher state and answers questions about what is installed on this PC.
 * refresh_pc_installs fills the pc_installs cache from disk, and the queries read that cache
 * first. A record missing from the cache, such as the launcher's own or the hidden one, is read
 * from disk on every query. Frame and version lookups fall back to the built-in picture and the
 * running version.
 */
#include "launcher/state.hpp"

#include "android/frames.hpp"
#include "catalog/app_id.hpp"
#include "catalog/database.hpp"
#include "catalog/endpoints.hpp"
#include "catalog/installed.hpp"
#include "catalog/paths.hpp"
#include "installer/self_install.hpp"
#include "installer/workspace.hpp"

namespace orvl::launcher {

LauncherState new_launcher_state(std::optional<ImageHandle> phone_frame, std::optional<ImageHandle> phone_picture,
                                 std::optional<ImageHandle> banner) {
  LauncherState state;
  // The local catalog database is shown before any sync replaces the list.
  state.apps = catalog::load_catalog_database().apps;
  state.catalog_url = catalog::configured_catalog_url();
  if (phone_frame) state.frame_textures.emplace(android::kBuiltInFrameId, *phone_frame);
  if (banner) state.thumbnails.emplace(kBannerAppId, *banner);
  // The built-in frame is never fetched, whether or not its picture decoded.
  state.requested_frames.emplace(android::kBuiltInFrameId);
  state.current_version = kLauncherVersion;
  state.refused_release = installer::refused_launcher_release();
  state.phone_frame_image = phone_frame;
  state.phone_image = phone_picture;
  return state;
}

namespace {

// A workspace build only matters when nothing is installed, so it is not looked for otherwise.
PcInstall with_workspace_build(const AppRecord& record, std::optional<InstalledMetadata> installed) {
  PcInstall install;
  install.installed = std::move(installed);
  // A workspace build is only looked for when the record names a crate, so without one it stays
  // false.
  if (!install.installed && record.workspace_crate)
    install.workspace_build = installer::find_workspace_exe(*record.workspace_crate).has_value();
  return install;
}

PcInstall read_pc_install(const AppRecord& record) { return with_workspace_build(record, installed_metadata(record.id)); }

// A cache hit is a copy taken at the last refresh; a miss reads disk on every call.
PcInstall pc_install(const LauncherState& state, const AppRecord& record) {
  if (const auto it = state.pc_installs.find(record.id); it != state.pc_installs.end()) return it->second;
  return read_pc_install(record);
}

}  // namespace

void refresh_pc_installs(LauncherState& state) {
  state.pc_installs.clear();
  // The base folder is found once for all the apps of the frame, not once per app.
  const std::filesystem::path base = catalog::base_dir();
  for (const AppRecord& record : state.apps) {
    // Only cards ask every frame; the launcher's own record and the hidden one have none, and are read
    // when asked.
    if (record.id == kLauncherAppId || record.id == kHiddenAppId || state.pc_installs.contains(record.id)) continue;
    std::optional<InstalledMetadata> installed;
    // Text that is not a valid app id counts as not installed, though a workspace build may still
    // be found.
    if (const std::optional<catalog::AppId> id = catalog::AppId::from_text(record.id))
      installed = catalog::load_installed_metadata_under(base, *id, state.installed_memos[record.id]);
    state.pc_installs.emplace(record.id, with_workspace_build(record, std::move(installed)));
  }
}

bool is_installed_on_pc(const LauncherState& state, const AppRecord& record) {
  const PcInstall install = pc_install(state, record);
  // A workspace build alone counts as installed.
  return install.installed.has_value() || install.workspace_build;
}

bool has_pc_update(const LauncherState& state, const AppRecord& record) {
  const PcInstall install = pc_install(state, record);
  // Any difference counts as an update, not only a newer version: installed "1.2" against latest
  // "1.1" still reports one. A workspace build alone never has an update.
  return install.installed && install.installed->version != record.latest_version;
}

std::optional<ImageHandle> device_frame_texture(const LauncherState& state) {
  if (state.device) {
    // The connected model's frame is used only once its texture has arrived; until then the
    // built-in frame, which may be absent, is used.
    const auto it = state.frame_textures.find(std::string(android::device_frame_for_model(*state.device)));
    if (it != state.frame_textures.end()) return it->second;
  }
  return state.phone_frame_image;
}

std::string launcher_install_version(const LauncherState& state) {
  // A version without a download URL cannot be installed, so the running version is named instead.
  if (state.update_version && state.update_url) return *state.update_version;
  return state.current_version;
}

std::optional<InstalledMetadata> installed_metadata(std::string_view app_id) {
  const std::optional<catalog::AppId> id = catalog::AppId::from_text(app_id);
  if (!id) return std::nullopt;
  return catalog::load_installed_metadata(*id);
}

const AppRecord* find_app(const LauncherState& state, std::string_view app_id) {
  // The scan is linear, and the first record with a matching id is returned.
  for (const AppRecord& record : state.apps)
    if (record.id == app_id) return &record;
  return nullptr;
}

}  // namespace orvl::launcher
