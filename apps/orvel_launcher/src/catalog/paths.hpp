#pragma once
// Where the launcher keeps its own files. Every call reads the environment again and builds a new path; none
// touches the disk (except create_program_dirs, which exists to do so).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
// base_dir / "apps" / app_id; none for an id that is not exactly one usable path component.
[[nodiscard]] std::optional<std::filesystem::path> app_dir(std::string_view app_id);
// base_dir / "app_media" / "<app_id>_<kind>.png"; kind is "logo" or "thumb"; none for an unusable id.
[[nodiscard]] std::optional<std::filesystem::path> app_media_path(std::string_view app_id, std::string_view kind);
// base_dir / "device_frames" / "<frame_id>.png".
std::filesystem::path device_frame_path(std::string_view frame_id);
// base_dir / "Launcher".
std::filesystem::path launcher_dir();
// base_dir / "Launcher" / "orvl-launcher.exe".
std::filesystem::path launcher_exe_path();
// "launcher_db.json" directly in the base folder, or "./launcher_db.json" (beside "./installed_apps", not
// inside it) where the base folder is that fallback.
std::filesystem::path database_path();

// True when the text can name one entry of a folder and nothing else: not empty, not "." or "..", and
// free of "/", "\", ":", control characters (C0 with NUL, DEL, C1) and the marks, overrides, embeddings
// and isolates that turn text direction (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). App ids and
// the executable names in installed.json must pass.
bool is_single_path_component(std::string_view name);

// Creates `folder` with every missing folder above it. When the base folder itself is created here it is
// made accessible to the current user only (0700); other new folders get the usual permissions. A folder
// at or below a base folder that another user owns is refused.
[[nodiscard]] std::expected<void, std::string> create_program_dirs(const std::filesystem::path& folder);

}  // namespace orvl::catalog
