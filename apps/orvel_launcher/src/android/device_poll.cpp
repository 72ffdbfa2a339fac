#include "android/device_poll.hpp"

#include <unordered_set>

#include "android/adb.hpp"
#include "android/device_parse.hpp"
#include "catalog/database.hpp"

namespace orvl::android {
namespace {

using Clock = std::chrono::steady_clock;

// What is left of a poll's time, for one more adb call; none once it is used up. A hung adb then costs a
// poll one limit in all, not one limit per call.
std::optional<std::chrono::milliseconds> time_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return std::nullopt;
  return left;
}

// The listing with each ready device's battery, all within `deadline`; an error when adb could not list
// (could not start, or did not answer in time).
std::expected<std::vector<AndroidDevice>, std::string> list_devices_until(const std::filesystem::path& adb,
                                                                          Clock::time_point deadline) {
  const auto limit = time_left(deadline);
  if (!limit) return std::unexpected("no time left");
  auto listing = run_adb_captured(adb, {"devices", "-l"}, *limit);
  if (!listing) return std::unexpected(listing.error());
  std::vector<AndroidDevice> devices = parse_device_list(listing->out);
  for (AndroidDevice& device : devices) {
    if (device.state != "device") continue;
    const auto left = time_left(deadline);
    if (!left) break;
    auto report = run_adb_captured(adb, {"-s", device.serial, "shell", "dumpsys", "battery"}, *left);
    if (report) device.battery = parse_battery(report->out);
  }
  return devices;
}

}  // namespace

std::vector<AndroidDevice> list_devices(const std::filesystem::path& adb) {
  return list_devices_until(adb, Clock::now() + kAdbQueryLimit).value_or(std::vector<AndroidDevice>{});
}

std::optional<AndroidDevice> first_ready_device(std::vector<AndroidDevice> devices) {
  for (AndroidDevice& device : devices)
    if (device.state == "device") return std::move(device);
  return std::nullopt;
}

DeviceSnapshot poll_device_snapshot(const std::filesystem::path& adb, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  DeviceSnapshot snapshot;
  auto listed = list_devices_until(adb, deadline);
  if (!listed) return snapshot;  // adb did not answer: asking again would only wait as long once more
  snapshot.device = first_ready_device(std::move(*listed));
  if (!snapshot.device) {
    // A phone still waiting for its owner to allow debugging is shown too, so the interface can say so.
    auto again = list_devices_until(adb, deadline);
    if (again && !again->empty()) snapshot.device = std::move(again->front());
  }
  if (snapshot.device && snapshot.device->state == "device") {
    DatabaseCache catalog = catalog::load_catalog_database();
    // The phone's whole list is asked for once, and only when some record has an Android artifact.
    std::optional<std::unordered_set<std::string>> on_phone;
    for (const AppRecord& app : catalog.apps) {
      if (!app.android) continue;
      const std::string& package = app.android->package_name ? *app.android->package_name : app.id;
      if (!is_valid_package_name(package)) continue;  // as the single check would refuse it
      if (!on_phone) {
        on_phone.emplace();
        const auto left = time_left(deadline);
        if (!left) break;
        auto packages = adb_installed_packages(adb, snapshot.device->serial, *left);
        if (packages) on_phone->insert(packages->begin(), packages->end());
      }
      if (on_phone->contains(package)) snapshot.installed_packages.push_back(package);
    }
  }
  return snapshot;
}

void poll_devices(const std::filesystem::path& adb, const MessageSender& messages) {
  messages.send(msg::Devices{poll_device_snapshot(adb)});
}

}  // namespace orvl::android
