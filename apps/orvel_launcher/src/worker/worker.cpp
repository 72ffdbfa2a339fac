#include "worker/worker.hpp"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "android/adb.hpp"
#include "android/device_poll.hpp"
#include "android/phone_install.hpp"
#include "catalog/endpoints.hpp"
#include "catalog/fetch.hpp"
#include "catalog/media.hpp"
#include "installer/desktop_install.hpp"
#include "installer/pacing.hpp"
#include "installer/self_install.hpp"

namespace orvl::worker {
namespace {

namespace fs = std::filesystem;

// The labels of the desktop results, for the rare result the worker has to make itself.
constexpr const char* kDesktopInstallLabel = "Desktop (Windows)";
constexpr const char* kDesktopLaunchLabel = "Desktop";

// Who a job's JobResult names: the app id (for a phone launch the package) and the target label; none for
// the kinds that answer without one.
struct ResultAddress {
  std::string app_id;
  const char* label;
};

std::optional<ResultAddress> result_address(const WorkerJob& job) {
  return std::visit(
      [](const auto& j) -> std::optional<ResultAddress> {
        using J = std::decay_t<decltype(j)>;
        if constexpr (std::is_same_v<J, job::InstallPc>) return ResultAddress{j.app_id, kDesktopInstallLabel};
        else if constexpr (std::is_same_v<J, job::InstallPhone>)
          return ResultAddress{j.app_id, android::kPhoneInstallLabel};
        else if constexpr (std::is_same_v<J, job::LaunchPc>) return ResultAddress{j.app_id, kDesktopLaunchLabel};
        else if constexpr (std::is_same_v<J, job::LaunchPhone>)
          return ResultAddress{j.package, android::kPhoneLaunchLabel};
        else return std::nullopt;
      },
      job);
}

// The JobResult an install or launch owes its sender, for when the job's own code could not send it.
void send_failure(const MessageSender& messages, const WorkerJob& job, std::string text) {
  auto address = result_address(job);
  if (!address) return;
  messages.send(WorkerMessage(
      msg::JobResult{std::unexpected(std::move(text)), std::move(address->app_id), address->label, job_kind(job)}));
}

installer::InstallPacing pacing(const WorkerOptions& options) {
  return installer::InstallPacing{options.install_pause, options.limits};
}

void perform(const fs::path& adb, const MessageSender& messages, const WorkerJob& job,
             const WorkerOptions& options) {
  std::visit(
      [&](const auto& j) {
        using J = std::decay_t<decltype(j)>;
        if constexpr (std::is_same_v<J, job::SyncCatalog>) {
          catalog::sync_catalog(j.url, messages, options.limits);
        } else if constexpr (std::is_same_v<J, job::InstallPc>) {
          if (j.app_id == kLauncherAppId) installer::install_launcher(messages, j, pacing(options));
          else installer::install_pc_app(messages, j, pacing(options));
        } else if constexpr (std::is_same_v<J, job::InstallPhone>) {
          android::install_phone_app(adb, messages, j);
        } else if constexpr (std::is_same_v<J, job::LaunchPc>) {
          installer::launch_pc_app(messages, j);
        } else if constexpr (std::is_same_v<J, job::LaunchPhone>) {
          android::launch_phone_app(adb, messages, j);
        } else if constexpr (std::is_same_v<J, job::KeyEvent>) {
          android::adb_key_event(adb, j.serial, j.key_code);
        } else if constexpr (std::is_same_v<J, job::ToggleRotation>) {
          android::adb_toggle_rotation(adb, j.serial);
        } else if constexpr (std::is_same_v<J, job::FetchDeviceFrame>) {
          const std::string_view host =
              options.download_host.empty() ? std::string_view(catalog::kDownloadHost) : options.download_host;
          catalog::fetch_device_frame(j.frame_id, messages, host, options.limits);
        } else if constexpr (std::is_same_v<J, job::FetchAppMedia>) {
          // An id that cannot name a cache file has no pictures.
          if (const auto app_id = catalog::AppId::from_text(j.app_id))
            catalog::fetch_app_media(*app_id, j.logo_url, j.thumbnail_url, messages, options.limits);
        } else if constexpr (std::is_same_v<J, job::PollDevices>) {
          android::poll_devices(adb, messages);
        } else {
          static_assert(sizeof(J) == 0, "every job kind has a branch");
        }
      },
      job);
}

}  // namespace

void run_job(const fs::path& adb, const MessageSender& messages, WorkerJob job, const WorkerOptions& options) {
  // The worker is the only thread doing this work: an exception escaping here would end the whole program,
  // and an install's wizard would wait for a result forever. The job fails instead.
  try {
    perform(adb, messages, job, options);
  } catch (const std::exception& e) {
    send_failure(messages, job, e.what());
  } catch (...) {
    send_failure(messages, job, "Unexpected error");
  }
}

Worker::Worker(JobReceiver jobs, MessageSender messages, WorkerOptions options)
    : jobs_(std::move(jobs)), messages_(std::move(messages)), options_(std::move(options)) {
  adb_ = options_.locate_adb ? options_.locate_adb() : android::locate_adb();
  // Ten seconds back, well past the interval: the first idle turn polls at once.
  last_poll_ = now() - std::chrono::seconds(10);
}

std::chrono::steady_clock::time_point Worker::now() const {
  return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

bool Worker::turn() {
  if (auto job = jobs_.try_recv()) {
    run_job(adb_, messages_, std::move(*job), options_);
    return true;
  }
  const auto current = now();
  if (std::chrono::duration_cast<std::chrono::seconds>(current - last_poll_) >= kIdlePollInterval) {
    last_poll_ = current;
    try {
      android::poll_devices(adb_, messages_);
    } catch (const std::exception&) {
      // A poll that could not run is the same as one that found no phone; the next one comes soon.
    }
  }
  if (options_.sleep) options_.sleep(kIdleSleep);
  else std::this_thread::sleep_for(kIdleSleep);
  return false;
}

void worker_loop(JobReceiver jobs, MessageSender messages, WorkerOptions options, std::stop_token stop) {
  Worker worker(std::move(jobs), std::move(messages), std::move(options));
  while (!stop.stop_requested()) worker.turn();
}

std::expected<WorkerChannels, std::string> spawn_worker(WorkerOptions options) {
  auto [job_tx, job_rx] = make_channel<WorkerJob>();
  auto [msg_tx, msg_rx] = make_channel<WorkerMessage>();
  try {
    std::thread(worker_loop, std::move(job_rx), std::move(msg_tx), std::move(options), std::stop_token{})
        .detach();
  } catch (const std::system_error&) {
    return std::unexpected(std::string("failed to spawn thread"));
  }
  return WorkerChannels{std::move(job_tx), std::move(msg_rx)};
}

}  // namespace orvl::worker
