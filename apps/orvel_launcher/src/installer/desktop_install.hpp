#pragma once
// The desktop jobs of the worker: installing an app's Windows build into its app folder (downloaded, or
// built in a local workspace when the download fails) and starting an installed app.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/app_id.hpp"
#include "installer/pacing.hpp"
#include "common/protocol.hpp"

namespace orvl::installer {

// The label of every JobResult of a desktop install (the launcher's own included).
inline constexpr const char* kDesktopInstallLabel = "Desktop (Windows)";
// The label of a desktop launch's JobResult.
inline constexpr const char* kDesktopLaunchLabel = "Desktop";
// installed.json's source for a downloaded build.
inline constexpr const char* kReleaseSource = "Cloudflare D1 Release";

// Performs an InstallPc job: the launcher's own id goes to install_launcher, every other to install_pc_app.
void run_install_pc(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing = {});

// Installs an app other than the launcher: progress 10 and 22, the download's own, 82 and 94, then exactly
// one JobResult. A download failure falls back to a workspace build when the job names a crate and a
// workspace exists.
void install_pc_app(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing = {});

// Starts the installed app (working folder: its app folder), else a workspace build of `workspace_crate`
// (working folder: the workspace root). An id that cannot be an AppId has no installed app, only the
// workspace build. The app runs on its own: nothing waits for it or keeps it.
[[nodiscard]]
std::expected<void, std::string> launch_app(const std::optional<catalog::AppId>& app_id,
                                            const std::optional<std::string>& workspace_crate);

// Performs a LaunchPc job: launch_app, then one JobResult ("Launched <id>" or the error).
void launch_pc_app(const MessageSender& messages, const job::LaunchPc& job);

}  // namespace orvl::installer
