#pragma once
// Where the launcher keeps its own files. Every call reads the environment again and builds a new path; none
// touches the disk (except create_program_dirs, which exists to do so).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/app_id.hpp"

namespace orvl::catalog {

// The hand-off file's name under base_dir().
inline constexpr const char* kDeepLinkIpcFileName = "deeplink_ipc.json";
// An app's metadata file's name inside its app folder.
inline constexpr const char* kInstalledFileName = "installed.json";

// The local application data folder (LOCALAPPDATA, else the user's data folder; see user_folders.hpp)
// joined with "Orvel"; "./installed_apps" relative to the current folder only where no such folder can be
// found (no LOCALAPPDATA, no XDG_DATA_HOME and no home folder).
std::filesystem::path base_dir();
// Fails when the base folder exists and belongs to another user (the text says so); succeeds while it does
// not exist.
[[nodiscard]] std::expected<void, std::string> check_base_dir_owner();
// base_dir / "apps" / app_id.
std::filesystem::path app_dir(const AppId& app_id);
// The same under a base folder already found (a caller building many app folders at once).
std::filesystem::path app_dir_under(const std::filesystem::path& base, const AppId& app_id);
// The two pictures cached per app.
enum class MediaKind : unsigned char { Logo, Thumb };
// base_dir / "app_media" / "<app_id>_<kind>.png", the kind written "logo" or "thumb".
std::filesystem::path app_media_path(const AppId& app_id, MediaKind kind);
// base_dir / "device_frames" / "<frame_id>.png".
std::filesystem::path device_frame_path(std::string_view frame_id);
// base_dir / "Launcher".
std::filesystem::path launcher_dir();
// base_dir / "Launcher" / "orvl-launcher.exe".
std::filesystem::path launcher_exe_path();
// "launcher_db.json" directly in the base folder, or "./launcher_db.json" (beside "./installed_apps", not
// inside it) where the base folder is that fallback.
std::filesystem::path database_path();

// Creates `folder` with every missing folder above it. When the base folder itself is created here it is
// made accessible to the current user only (0700); other new folders get the usual permissions. A folder
// at or below a base folder that another user owns is refused.
[[nodiscard]] std::expected<void, std::string> create_program_dirs(const std::filesystem::path& folder);

}  // namespace orvl::catalog
