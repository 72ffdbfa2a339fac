#include "android/phone_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "android/adb.hpp"
#include "android/device_poll.hpp"
#include "catalog/app_id.hpp"
#include "catalog/download.hpp"
#include "catalog/paths.hpp"
#include "installer/workspace.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::android {
namespace {

namespace fs = std::filesystem;

void send_result(const MessageSender& messages, std::expected<std::string, std::string> outcome,
                 const std::string& app_id, const char* label, JobKind kind) {
  msg::JobResult result{std::move(outcome), app_id, label, kind};
  messages.send(std::move(result));
}

std::string errno_text(int err) { return std::strerror(err); }

// An APK built in a local source workspace, for when the download fails.
std::optional<fs::path> local_workspace_apk(const std::string& crate) {
  return installer::find_workspace_apk(crate);
}

// mkdtemp makes the folder with mode 0700 and fails rather than reuse anything already there.
std::optional<fs::path> make_private_folder(const fs::path& parent, std::string& error) {
  // The system's own bytes for the name, which mkdtemp fills in.
  std::string templ = (parent / "orvl-apk-XXXXXX").native();
  if (::mkdtemp(templ.data()) == nullptr) {
    error = platform::utf8_from_path(parent) + ": " + errno_text(errno);
    return std::nullopt;
  }
  return fs::path(templ);
}

// Claims the file name inside the private folder: created new, never through a link.
std::expected<void, std::string> claim_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(platform::utf8_from_path(file) + ": " + errno_text(errno));
  ::close(fd);
  return {};
}

}  // namespace

std::expected<PrivateDownloadFolder, std::string> PrivateDownloadFolder::create() {
  std::string first_error;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (!ec) {
    if (auto folder = make_private_folder(temp, first_error)) return PrivateDownloadFolder(*folder);
  } else {
    first_error = ec.message();
  }
  fs::path base = catalog::base_dir();
  (void)catalog::create_program_dirs(base);  // made for this user only when it is new
  std::string second_error;
  if (auto folder = make_private_folder(base, second_error)) return PrivateDownloadFolder(*folder);
  return std::unexpected(first_error + "; " + second_error);
}

PrivateDownloadFolder::PrivateDownloadFolder(PrivateDownloadFolder&& other) noexcept
    : path_(std::move(other.path_)) {
  other.path_.clear();
}

PrivateDownloadFolder::~PrivateDownloadFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);  // a failed clean-up is not the install's failure
}

void install_phone_app(const fs::path& adb, const MessageSender& messages, job::InstallPhone job) {
  const std::string& app_id = job.app_id;
  auto fail = [&](std::string text) {
    send_result(messages, std::unexpected(std::move(text)), app_id, kPhoneInstallLabel, JobKind::InstallPhone);
  };
  // The package name travels through the phone's shell; the app id names the downloaded file.
  if (!is_valid_package_name(job.package)) return fail(invalid_package_text(job.package));
  if (!catalog::AppId::from_text(app_id)) return fail("Invalid app id \"" + app_id + "\"");

  ProgressReporter progress(messages, app_id);
  progress.report("Locating APK artifact...", 5);

  std::optional<PrivateDownloadFolder> folder;
  fs::path apk;
  std::string download_error;
  if (auto made = PrivateDownloadFolder::create()) {
    folder.emplace(std::move(*made));
    fs::path target = folder->path() / platform::path_from_utf8(app_id + ".apk");
    auto downloaded = claim_file(target);
    if (downloaded)
      downloaded = catalog::download_apk(job.apk_url, target, ProgressReporter(messages, app_id), job.sha256, {},
                                         job.size_bytes);
    if (downloaded) apk = target;
    else download_error = downloaded.error();
  } else {
    download_error = "Failed to create a private download folder: " + made.error();
  }

  if (apk.empty()) {
    folder.reset();  // nothing of a failed download is left behind
    if (!job.workspace_crate) return fail(download_error);
    auto local = local_workspace_apk(*job.workspace_crate);
    if (!local)
      return fail(download_error + " (No local APK found at target/release/apk/" + *job.workspace_crate + ".apk)");
    apk = *local;  // a workspace build is installed in place and never deleted
  }

  progress.report("Pushing & installing " + job.package + " via ADB...", 85);
  auto installed = adb_install(adb, job.serial, apk);
  folder.reset();  // the downloaded APK goes whatever the outcome
  if (!installed) return fail(installed.error());

  if (!adb_package_installed(adb, job.serial, job.package))
    return fail("Package " + job.package + " not found after installation");
  poll_devices(adb, messages);
  send_result(messages, "Installed " + job.package + " on Android device (" + job.serial + ")", app_id,
              kPhoneInstallLabel, JobKind::InstallPhone);
}

void launch_phone_app(const fs::path& adb, const MessageSender& messages, const job::LaunchPhone& job) {
  auto launched = adb_launch_app(adb, job.serial, job.package);
  std::expected<std::string, std::string> outcome =
      launched ? std::expected<std::string, std::string>("Launched " + job.package + " on " + job.serial)
               : std::unexpected(launched.error());
  send_result(messages, std::move(outcome), job.package, kPhoneLaunchLabel, JobKind::LaunchPhone);
}

}  // namespace orvl::android
