#include "installer/desktop_install.hpp"

#include <filesystem>
#include <system_error>

#include "catalog/download.hpp"
#include "catalog/installed.hpp"
#include "catalog/paths.hpp"
#include "installer/files.hpp"
#include "installer/registration.hpp"
#include "installer/self_install.hpp"
#include "installer/text.hpp"
#include "installer/workspace.hpp"
#include "orvl/platform/process.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void send_result(const MessageSender& messages, std::expected<std::string, std::string> outcome,
                 const std::string& app_id, const char* label, JobKind kind) {
  messages.send(msg::JobResult{std::move(outcome), app_id, label, kind});
}

std::expected<void, std::string> start(const fs::path& exe, const fs::path& working_dir) {
  platform::Command command;
  command.program = exe.string();
  command.working_dir = working_dir;
  command.creation_flags = platform::kCreateNoWindow;
  return platform::spawn_detached(command);
}

}  // namespace

void run_install_pc(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing) {
  if (job.app_id == kLauncherAppId) install_launcher(messages, job, pacing);
  else install_pc_app(messages, job, pacing);
}

void install_pc_app(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing) {
  const ProgressReporter progress(messages, job.app_id);
  auto fail = [&](std::string text) {
    send_result(messages, std::unexpected(std::move(text)), job.app_id, kDesktopInstallLabel, JobKind::InstallPc);
  };

  progress.report("Step 1/4 · Verifying release manifest & preparing directory…", 10);
  pacing.wait(320ms);
  const std::string exe_name = job.app_id + ".exe";
  const auto folder = catalog::app_dir(job.app_id);
  progress.report("Step 2/4 · Connecting to release server…", 22);

  std::expected<void, std::string> downloaded;
  if (folder) {
    // Made here so that a new base folder is private to the user; a failure shows in the download.
    (void)catalog::create_program_dirs(*folder);
    downloaded = catalog::download_app_payload(job.url, *folder / exe_name, progress, job.sha256, pacing.limits);
  } else {
    downloaded = std::unexpected("Failed to create file: app id \"" + utf8_lossy(job.app_id) +
                                 "\" cannot name an app folder");
  }

  if (!downloaded) {
    const std::string& download_error = downloaded.error();
    if (!job.workspace_crate || !find_workspace_root()) return fail(download_error);
    auto built = install_from_workspace(job.app_id, *job.workspace_crate, job.version,
                                        ProgressReporter(messages, job.app_id));
    if (!built) return fail(download_error + "; Workspace fallback failed: " + built.error());
    if (!folder) return fail(download_error);  // not reached: the workspace install needs the folder too
    progress.report("Step 4/4 · Configuring Windows shortcuts…", 94);
    register_app(job.app_id, job.name, *folder / exe_name, job.desktop_shortcut, job.start_menu_shortcut);
    send_result(messages, "Built & installed " + job.name + " v" + job.version + " from workspace", job.app_id,
                kDesktopInstallLabel, JobKind::InstallPc);
    return;
  }

  const fs::path destination = *folder / exe_name;
  make_executable(destination);
  progress.report("Step 3/4 · Writing application binaries & metadata…", 82);
  pacing.wait(280ms);
  InstalledMetadata metadata;
  metadata.app_id = job.app_id;
  metadata.version = job.version;
  metadata.executable_name = exe_name;
  metadata.installed_at = unix_seconds_now();
  metadata.source = kReleaseSource;
  (void)catalog::save_installed_metadata(job.app_id, metadata);  // without it the app reads as not installed

  progress.report("Step 4/4 · Configuring Windows shortcuts & protocol links…", 94);
  register_app(job.app_id, job.name, destination, job.desktop_shortcut, job.start_menu_shortcut);
  pacing.wait(240ms);
  send_result(messages, "Installed " + job.name + " v" + job.version + " on PC", job.app_id, kDesktopInstallLabel,
              JobKind::InstallPc);
}

std::expected<void, std::string> launch_app(std::string_view app_id, const std::optional<std::string>& workspace_crate) {
  if (auto metadata = catalog::load_installed_metadata(app_id)) {
    const fs::path folder = *catalog::app_dir(app_id);  // a record was found, so the id has a folder
    const fs::path exe = folder / metadata->executable_name;
    std::error_code ec;
    if (fs::exists(exe, ec)) return start(exe, folder);
  }
  if (workspace_crate) {
    if (auto exe = find_workspace_exe(*workspace_crate)) {
      return start(*exe, find_workspace_root().value_or(fs::path(".")));
    }
  }
  return std::unexpected("Executable not found in installed apps or local workspace");
}

void launch_pc_app(const MessageSender& messages, const job::LaunchPc& job) {
  auto launched = launch_app(job.app_id, job.workspace_crate);
  std::expected<std::string, std::string> outcome =
      launched ? std::expected<std::string, std::string>("Launched " + job.app_id)
               : std::expected<std::string, std::string>(std::unexpected(launched.error()));
  send_result(messages, std::move(outcome), job.app_id, kDesktopLaunchLabel, JobKind::LaunchPc);
}

}  // namespace orvl::installer
