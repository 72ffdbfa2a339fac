#pragma once
// The phone jobs of the worker: installing an app's Android build (downloaded, or built in a local
// workspace when the download fails) and starting an app on the phone.

#include <expected>
#include <filesystem>
#include <string>

#include "common/protocol.hpp"

namespace orvl::android {

// The label every JobResult of a phone install carries.
inline constexpr const char* kPhoneInstallLabel = "Phone (Android)";
// The label of a phone launch's JobResult.
inline constexpr const char* kPhoneLaunchLabel = "Phone";

// Performs an InstallPhone job: Progress 5, the download's own progress, Progress 85, the install, then for
// an install the phone confirms a fresh Devices message and the JobResult. Every message carries the job's
// app id; a closed channel is ignored.
void install_phone_app(const std::filesystem::path& adb, const MessageSender& messages, job::InstallPhone job);

// Performs a LaunchPhone job: one JobResult, whose app id is the package name.
void launch_phone_app(const std::filesystem::path& adb, const MessageSender& messages, const job::LaunchPhone& job);

// A folder only this user can enter (mode 0700), made fresh under the temporary folder (or, failing that,
// the base folder) for one download, and removed with everything in it when the object goes away.
class PrivateDownloadFolder {
 public:
  [[nodiscard]] static std::expected<PrivateDownloadFolder, std::string> create();
  PrivateDownloadFolder(PrivateDownloadFolder&& other) noexcept;
  PrivateDownloadFolder& operator=(PrivateDownloadFolder&&) = delete;
  PrivateDownloadFolder(const PrivateDownloadFolder&) = delete;
  ~PrivateDownloadFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateDownloadFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace orvl::android
