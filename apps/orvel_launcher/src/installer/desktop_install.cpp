#include "installer/desktop_install.hpp"

#include <filesystem>
#include <system_error>

#include "catalog/download.hpp"
#include "catalog/installed.hpp"
#include "catalog/paths.hpp"
#include "installer/files.hpp"
#include "installer/launch_command.hpp"
#include "installer/registration.hpp"
#include "installer/self_install.hpp"
#include "installer/workspace.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/process.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void send_result(const MessageSender& messages, std::expected<std::string, std::string> outcome,
                 const std::string& app_id, const char* label, JobKind kind) {
  messages.send(msg::JobResult{std::move(outcome), app_id, label, kind});
}

std::expected<void, std::string> start(const fs::path& exe, const fs::path& working_dir) {
  auto command = launch_command(exe, working_dir);
  if (!command) return std::unexpected(command.error());
  return platform::spawn_detached(*command);
}

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A reinstall keeps the installed build under this second, hidden name until the new build's record is
// written, so that a record that cannot be written puts the old build back; the start-up sweep takes one
// left behind (a temporary's name).
fs::path previous_build(const fs::path& destination) {
  return destination.parent_path() / platform::path_from_utf8("." + platform::utf8_from_path(destination.filename()) + ".tmp-previous");
}

// The download goes to a staged name and becomes "<id>.exe" only once it is executable: a kill between
// the two steps never leaves an app that cannot start under the real name.
std::expected<void, std::string> download_executable(const job::InstallPc& job, const fs::path& destination,
                                                     const ProgressReporter& progress, const InstallPacing& pacing) {
  fs::path staged = destination;
  staged += ".new";
  auto downloaded = catalog::download_app_payload(job.url, staged, progress, job.sha256, pacing.limits,
                                                  job.size_bytes);
  if (!downloaded) return downloaded;
  std::error_code ec;
  if (auto mode = make_executable(staged); !mode) {
    platform::remove_path(staged, ec);
    return std::unexpected("Failed to make " + platform::utf8_from_path(destination.filename()) + " executable: " + mode.error());
  }
  const fs::path previous = previous_build(destination);
  platform::remove_path(previous, ec);
  if (exists_no_follow(destination)) platform::hard_link(destination, previous, ec);  // without it, no way back
  platform::rename_path(staged, destination, ec);
  if (ec) {
    const std::string cause = ec.message();
    platform::remove_path(staged, ec);
    platform::remove_path(previous, ec);
    return std::unexpected("Rename error: " + cause);
  }
  return {};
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
  progress.report("Step 2/4 · Connecting to release server…", 22);

  // The install fails like a download that cannot create its file when the id can name no folder.
  const std::optional<catalog::AppId> app_id = catalog::AppId::from_text(job.app_id);
  if (!app_id) {
    std::string error = "Failed to create file: app id \"" + platform::lossy_utf8(job.app_id) +
                        "\" cannot name an app folder";
    if (job.workspace_crate && find_workspace_root())
      error += "; Workspace fallback failed: " + workspace_folder_error_text(job.app_id);
    return fail(std::move(error));
  }
  const fs::path folder = catalog::app_dir(*app_id);
  const fs::path destination = folder / platform::path_from_utf8(exe_name);

  std::expected<void, std::string> downloaded;
  // A failed install takes away the app folder it made, so the app does not linger half there.
  const bool folder_was_there = exists_no_follow(folder);
  auto remove_made_folder = [&] {
    std::error_code ec;
    if (!folder_was_there) platform::remove_tree(folder, ec);
  };
  // Made here so that a new base folder is private to the user; a failure shows in the download.
  if (auto made = catalog::create_program_dirs(folder); !made) {
    downloaded = std::unexpected("Failed to create app dir: " + made.error());
  } else {
    downloaded = download_executable(job, destination, progress, pacing);
  }

  if (!downloaded) {
    const std::string& download_error = downloaded.error();
    if (!job.workspace_crate || !find_workspace_root()) {
      remove_made_folder();
      return fail(download_error);
    }
    auto built = install_from_workspace(*app_id, *job.workspace_crate, job.version,
                                        ProgressReporter(messages, job.app_id));
    if (!built) {
      remove_made_folder();
      return fail(download_error + "; Workspace fallback failed: " + built.error());
    }
    progress.report("Step 4/4 · Configuring Windows shortcuts…", 94);
    register_app(*app_id, job.name, destination, job.desktop_shortcut, job.start_menu_shortcut);
    send_result(messages, "Built & installed " + job.name + " v" + job.version + " from workspace", job.app_id,
                kDesktopInstallLabel, JobKind::InstallPc);
    return;
  }

  progress.report("Step 3/4 · Writing application binaries & metadata…", 82);
  pacing.wait(280ms);
  InstalledMetadata metadata;
  metadata.app_id = job.app_id;
  metadata.version = job.version;
  metadata.executable_name = exe_name;
  metadata.installed_at = unix_seconds_now();
  metadata.source = kReleaseSource;
  // Without installed.json the app reads as not installed: reporting success then would be false (a full
  // disk is the usual cause, and its text says so).
  std::error_code ec;
  if (auto saved = catalog::save_installed_metadata(*app_id, metadata); !saved) {
    // The old build goes back under its record: a failed install leaves the app as it was.
    if (exists_no_follow(previous_build(destination))) platform::rename_path(previous_build(destination), destination, ec);
    remove_made_folder();
    return fail(save_metadata_error_text(saved.error()));
  }
  platform::remove_path(previous_build(destination), ec);

  progress.report("Step 4/4 · Configuring Windows shortcuts & protocol links…", 94);
  register_app(*app_id, job.name, destination, job.desktop_shortcut, job.start_menu_shortcut);
  pacing.wait(240ms);
  // Installed all the same (it runs once Wine is there), but not without saying why it will not start.
  std::string text = "Installed " + job.name + " v" + job.version + " on PC";
  if (auto missing = missing_runner_text(destination)) text += "; " + *missing;
  send_result(messages, text, job.app_id, kDesktopInstallLabel, JobKind::InstallPc);
}

std::expected<void, std::string> launch_app(const std::optional<catalog::AppId>& app_id,
                                            const std::optional<std::string>& workspace_crate) {
  // A base folder another user made could hold their program under an app's name.
  if (auto own = catalog::check_base_dir_owner(); !own) return std::unexpected("Refusing to start: " + own.error());
  if (auto metadata = app_id ? catalog::load_installed_metadata(*app_id) : std::nullopt) {
    const fs::path folder = catalog::app_dir(*app_id);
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
  auto launched = launch_app(catalog::AppId::from_text(job.app_id), job.workspace_crate);
  std::expected<std::string, std::string> outcome =
      launched ? std::expected<std::string, std::string>("Launched " + job.app_id)
               : std::expected<std::string, std::string>(std::unexpected(launched.error()));
  send_result(messages, std::move(outcome), job.app_id, kDesktopLaunchLabel, JobKind::LaunchPc);
}

}  // namespace orvl::installer
