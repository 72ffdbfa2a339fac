#include "installer/self_install.hpp"

#include <optional>
#include <system_error>

#include "catalog/download.hpp"
#include "catalog/paths.hpp"
#include "common/records.hpp"
#include "installer/desktop_install.hpp"
#include "installer/executable_format.hpp"
#include "installer/files.hpp"
#include "installer/registration.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// symlink_status makes a dangling link count as present; an error counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The running executable copied into the Launcher folder, unless it already runs from there.
std::expected<void, std::string> install_running_copy() {
  const fs::path installed = catalog::launcher_exe_path();
  const std::optional<fs::path> running = platform::current_exe_path();
  // With no known running path there is nothing to copy, so only an already installed copy lets
  // this succeed.
  if (!running) {
    if (file_exists(installed)) return {};  // the installed copy stays as it is
    return std::unexpected("Failed to install orvl-launcher.exe: the running executable's path is unknown");
  }
  if (same_path(*running, installed)) return {};
  // Staged inside the Launcher folder, because swap_in_launcher takes a file there and removes it
  // when the swap fails.
  const fs::path staged = catalog::launcher_dir() / kLauncherUpdateName;
  if (auto copied = copy_file_atomic(*running, staged); !copied) {
    return std::unexpected("Failed to copy orvl-launcher.exe: " + copied.error());
  }
  return swap_in_launcher(staged);
}

void remember_refused_release(const job::InstallPc& job) {
  (void)platform::write_file_atomic(catalog::launcher_dir() / kRefusedReleaseName,
                                    launcher_release_key(job.url, job.sha256));
}

}  // namespace

// A url u with digest d gives "u\nd\n"; with no digest the second line is empty: "u\n\n".
std::string launcher_release_key(std::string_view url, const std::optional<std::string>& sha256) {
  return std::string(url) + "\n" + sha256.value_or("") + "\n";
}

// A file that read_file cannot return gives none; otherwise the stored text is returned unchanged,
// for comparison with launcher_release_key.
std::optional<std::string> refused_launcher_release() {
  auto text = platform::read_file(catalog::launcher_dir() / kRefusedReleaseName);
  if (!text) return std::nullopt;
  return *text;
}

void install_launcher(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing) {
  const ProgressReporter progress(messages, kLauncherAppId);
  bool release_refused = false;
  // release_refused is captured by reference, so the JobResult carries its value at the moment
  // finish runs.
  auto finish = [&](std::expected<std::string, std::string> outcome) {
    messages.send(msg::JobResult{std::move(outcome), kLauncherAppId, kDesktopInstallLabel, JobKind::InstallPc,
                                 release_refused});
  };

  progress.report("Step 1/4 · Verifying installer & preparing %LOCALAPPDATA%\\Orvel\\Launcher…", 15);
  pacing.wait(380ms);
  const fs::path folder = catalog::launcher_dir();
  if (auto made = catalog::create_program_dirs(folder); !made) {
    return finish(std::unexpected("Failed to create Launcher dir: " + made.error()));
  }

  // An empty url means there is no update address, so the running executable is installed instead.
  const bool update = !job.url.empty();
  progress.report(update ? "Step 2/4 · Downloading ORVL Launcher update from release server…"
                         : "Step 2/4 · Unpacking & writing orvl-launcher.exe core binaries…",
                  32);
  std::expected<void, std::string> placed;
  std::string version = job.version;
  if (update) {
    const fs::path staged = folder / kLauncherUpdateName;
    auto downloaded = catalog::download_launcher_update(job.url, staged, progress, job.sha256, pacing.limits,
                                                       job.size_bytes);
    if (!downloaded) return finish(std::unexpected(downloaded.error()));
    // The maker's catalog offers its Windows build to every system: where that is no program for this
    // one, a first install takes the running program, as it does without an offer.
    release_refused = !is_program_for_this_system(staged);
    if (release_refused) remember_refused_release(job);
    // With running_copy_fallback, the refused download is deleted and the running executable is
    // installed under this build's version. Without it, the file still goes to swap_in_launcher,
    // which rejects it and removes it.
    if (release_refused && job.running_copy_fallback) {
      std::error_code ec;
      fs::remove(staged, ec);
      placed = install_running_copy();
      version = kLauncherVersion;
    } else {
      placed = swap_in_launcher(staged);
    }
  } else {
    pacing.wait(450ms);
    placed = install_running_copy();
  }
  // A failed placement ends the job before anything is registered.
  if (!placed) return finish(std::unexpected(placed.error()));

  progress.report("Step 3/4 · Registering orvl:// URI protocol in Windows Registry…", 82);
  register_uri_protocol(catalog::launcher_exe_path());
  pacing.wait(360ms);
  progress.report("Step 4/4 · Creating Windows Desktop & Start Menu shortcuts…", 95);
  register_app(catalog::launcher_app_id(), job.name, catalog::launcher_exe_path(), job.desktop_shortcut,
               job.start_menu_shortcut);
  pacing.wait(320ms);
  finish("ORVL Launcher v" + version + " installed on your PC");
}

}  // namespace orvl::installer
