/*
 * Builds the launcher's file locations under the per-user data folder and creates its folders.
 * Every path function starts again from base_dir(), which asks user_folders for the local
 * application data folder on each call. Only when no such folder is found does it fall back to
 * paths relative to the current folder. create_program_dirs is the one call that writes to disk.
 * For a folder inside the base folder it first checks who owns the base, then creates the base's
 * parent, then the base itself with mode 0700, and only then the requested folder.
 */
#include "catalog/paths.hpp"

#include "catalog/user_folders.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace fs = std::filesystem;

namespace {
constexpr const char* kBaseName = "Orvel";
constexpr const char* kFallbackBase = "./installed_apps";
constexpr const char* kFallbackDatabase = "./launcher_db.json";
constexpr const char* kDatabaseName = "launcher_db.json";

// `inner` lies at or below `outer`, judged on the names alone.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  const fs::path a = inner.lexically_normal();
  const fs::path b = outer.lexically_normal();
  auto ai = a.begin();
  // The walk steps through outer's components and inner's components together. Components left
  // over in inner still count as within. For example, inner a/b/c with outer a/b gives true, while
  // inner a/bc with outer a/b gives false, because components compare whole.
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}
}  // namespace

fs::path base_dir() {
  if (auto local = local_app_data_dir()) return *local / kBaseName;
  return fs::path(kFallbackBase);
}

std::expected<void, std::string> check_base_dir_owner() { return platform::check_owned_folder(base_dir()); }

fs::path app_dir(const AppId& app_id) { return app_dir_under(base_dir(), app_id); }

fs::path app_dir_under(const fs::path& base, const AppId& app_id) {
  return base / "apps" / platform::path_from_utf8(app_id.text());
}

fs::path app_media_path(const AppId& app_id, MediaKind kind) {
  std::string name = app_id.text();
  // Example: app id "x" with Logo gives base/app_media/x_logo.png, and with Thumb gives
  // base/app_media/x_thumb.png.
  name += kind == MediaKind::Logo ? "_logo" : "_thumb";
  name += ".png";
  return base_dir() / "app_media" / platform::path_from_utf8(name);
}

fs::path device_frame_path(std::string_view frame_id) {
  return base_dir() / "device_frames" / platform::path_from_utf8(std::string(frame_id) + ".png");
}

fs::path launcher_dir() { return base_dir() / "Launcher"; }

fs::path launcher_exe_path() { return launcher_dir() / "orvl-launcher.exe"; }

fs::path database_path() {
  if (auto local = local_app_data_dir()) return *local / kBaseName / kDatabaseName;
  return fs::path(kFallbackDatabase);
}

std::expected<void, std::string> create_program_dirs(const fs::path& folder) {
  const fs::path base = base_dir();
  // Only folders at or below the base get the owner check and the 0700 creation; any other folder
  // goes straight to the final create_dirs.
  if (lies_within(folder, base)) {
    // A base folder someone else made (in a shared or planted place) could hold their programs and files.
    if (auto own = check_base_dir_owner(); !own) return own;
    // The parent is made first with the usual permissions, so the 0700 call below has only the
    // base folder itself left to create.
    if (auto above = platform::create_dirs(base.parent_path()); !above) return above;
    if (auto made = platform::create_dirs(base, 0700); !made) return made;
  }
  // This runs in both cases. When the folder is the base itself, the base was already made above.
  return platform::create_dirs(folder);
}

}  // namespace orvl::catalog
