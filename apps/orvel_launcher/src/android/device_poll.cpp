#include "android/device_poll.hpp"

#include <unordered_set>

#include "android/adb.hpp"
#include "android/device_parse.hpp"
#include "catalog/database.hpp"

namespace orvl::android {

std::vector<AndroidDevice> list_devices(const std::filesystem::path& adb) {
  auto listing = run_adb_captured(adb, {"devices", "-l"});
  if (!listing) return {};
  std::vector<AndroidDevice> devices = parse_device_list(listing->out);
  for (AndroidDevice& device : devices) {
    if (device.state != "device") continue;
    auto report = run_adb_captured(adb, {"-s", device.serial, "shell", "dumpsys", "battery"});
    if (report) device.battery = parse_battery(report->out);
  }
  return devices;
}

std::optional<AndroidDevice> first_ready_device(std::vector<AndroidDevice> devices) {
  for (AndroidDevice& device : devices)
    if (device.state == "device") return std::move(device);
  return std::nullopt;
}

DeviceSnapshot poll_device_snapshot(const std::filesystem::path& adb) {
  DeviceSnapshot snapshot;
  snapshot.device = first_ready_device(list_devices(adb));
  if (!snapshot.device) {
    // A phone still waiting for its owner to allow debugging is shown too, so the interface can say so.
    auto again = list_devices(adb);
    if (!again.empty()) snapshot.device = std::move(again.front());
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
        auto listed = adb_installed_packages(adb, snapshot.device->serial);
        on_phone.emplace();
        if (listed) on_phone->insert(listed->begin(), listed->end());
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
