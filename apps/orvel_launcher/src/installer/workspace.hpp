#pragma once
// Builds of an app from a local source workspace: a folder holding both "Cargo.toml" and "crates", whose
// build output lies under "target/<profile>". Used when a desktop install's download fails, when a launch
// finds no installed copy, and when a phone install needs an APK.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/app_id.hpp"
#include "common/protocol.hpp"

namespace orvl::installer {

// The suffix the host gives executables; cargo's output is named with it. (An installed app's file is
// always "<id>.exe" whatever the host.)
#ifdef _WIN32
inline constexpr std::string_view kHostExeSuffix = ".exe";
#else
inline constexpr std::string_view kHostExeSuffix = "";
#endif

// A cargo package name: ASCII letters, digits, "-" and "_", not empty, not starting with "-". Nothing else
// reaches a path or cargo's command line.
bool is_valid_crate_name(std::string_view crate);

// The current folder when it is a workspace root, else the nearest folder holding the running executable
// or above it that is one.
[[nodiscard]] std::optional<std::filesystem::path> find_workspace_root();
// The same rule over the given folders (none: that place cannot be determined).
[[nodiscard]]
std::optional<std::filesystem::path> find_workspace_root_from(const std::optional<std::filesystem::path>& current_dir,
                                                              const std::optional<std::filesystem::path>& running_exe);

// target/release/<crate><suffix>, else target/debug/<crate><suffix>, whichever exists first.
[[nodiscard]] std::optional<std::filesystem::path> find_workspace_exe(std::string_view crate);
[[nodiscard]]
std::optional<std::filesystem::path> find_workspace_exe_in(const std::filesystem::path& root, std::string_view crate);

// target/<profile>/apk/<name>.apk for "release" then "debug", the names being the crate, the crate with
// "_" turned into "-", and "orvl_mirel".
[[nodiscard]] std::optional<std::filesystem::path> find_workspace_apk(std::string_view crate);
[[nodiscard]]
std::optional<std::filesystem::path> find_workspace_apk_in(const std::filesystem::path& root, std::string_view crate);

// Runs "cargo build -p <crate>" in the workspace and installs the built executable as the app's
// "<id>.exe" with its installed.json. Reports 15 before the build, 80 before the copy and 100 at the end.
// The caller registers the app. Worker thread: it blocks for the whole build.
[[nodiscard]]
std::expected<void, std::string> install_from_workspace(const catalog::AppId& app_id, std::string_view crate,
                                                        std::string_view version, ProgressReporter progress);
// A workspace install's failure for an id that cannot be an AppId: it has no folder to install into.
std::string workspace_folder_error_text(std::string_view app_id);

// The final report of a workspace install.
void report_workspace_installed(const ProgressReporter& progress);

std::string save_metadata_error_text(std::string_view cause);
std::string copy_error_text(std::string_view cause);
// The last line of cargo's standard error without its line end, "Cargo build failed" when it has none.
std::string last_stderr_line(std::string_view stderr_bytes);

}  // namespace orvl::installer
