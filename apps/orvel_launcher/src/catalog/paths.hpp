#pragma once
// Where the launcher keeps its own files. Every call reads LOCALAPPDATA again and builds a new path; none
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

// LOCALAPPDATA joined with "Orvel" while the variable is set (even to an empty value), else
// "./installed_apps" relative to the current folder.
std::filesystem::path base_dir();
// base_dir / "apps" / app_id; none for an id that is not exactly one usable path component.
std::optional<std::filesystem::path> app_dir(std::string_view app_id);
// base_dir / "app_media" / "<app_id>_<kind>.png"; kind is "logo" or "thumb"; none for an unusable id.
std::optional<std::filesystem::path> app_media_path(std::string_view app_id, std::string_view kind);
// base_dir / "device_frames" / "<frame_id>.png".
std::filesystem::path device_frame_path(std::string_view frame_id);
// base_dir / "Launcher".
std::filesystem::path launcher_dir();
// base_dir / "Launcher" / "orvl-launcher.exe".
std::filesystem::path launcher_exe_path();
// LOCALAPPDATA / "Orvel" / "launcher_db.json" while set, else "./launcher_db.json" (beside
// "./installed_apps", not inside it).
std::filesystem::path database_path();

// True when the text can name one entry of a folder and nothing else: not empty, not "." or "..", and
// free of "/", "\", ":", NUL and the other C0 control characters. App ids and the executable names in
// installed.json must pass.
bool is_single_path_component(std::string_view name);

// Creates `folder` with every missing folder above it. When the base folder itself is created here it is
// made accessible to the current user only (0700); other new folders get the usual permissions.
std::expected<void, std::string> create_program_dirs(const std::filesystem::path& folder);

}  // namespace orvl::catalog
