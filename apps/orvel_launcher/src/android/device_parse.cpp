#include "android/device_parse.hpp"

#include <algorithm>
#include <string>

#include "android/adb_text.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/trim.hpp"

namespace orvl::android {
std::optional<std::uint8_t> parse_u8(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;  // also keeps long digit runs from overflowing
  }
  return static_cast<std::uint8_t>(value);
}

std::vector<AndroidDevice> parse_device_list(std::string_view output) {
  std::vector<AndroidDevice> devices;
  auto lines = split_lines(output);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = platform::trim_white_space(lines[i]);
    // The heading is the first line, or comes after the daemon's notes when adb had to start its server.
    if (line.empty() || line == "List of devices attached") continue;
    auto words = split_words(line);
    if (words.size() < 2) continue;
    // "* daemon not running; starting now at tcp:5037" and "* daemon started successfully": older adb
    // prints these on standard output; "*" is never a serial.
    if (words[0] == "*") continue;
    AndroidDevice device;
    device.serial = std::string(words[0]);
    device.state = std::string(words[1]);
    for (std::size_t w = 2; w < words.size(); ++w) {
      std::string_view word = words[w];
      if (!word.starts_with("model:")) continue;
      std::string model(word.substr(6));
      for (char& c : model)
        if (c == '_') c = ' ';
      device.model = std::move(model);  // a later "model:" word wins
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

std::optional<BatteryStatus> parse_battery(std::string_view output) {
  std::optional<std::optional<std::uint8_t>> level;   // outer: a "level:" line was seen
  std::optional<std::optional<std::uint8_t>> status;  // the same for "status:"
  bool powered = false;
  for (std::string_view raw : split_lines(output)) {
    std::string_view line = platform::trim_white_space(raw);
    if (line.size() < 6) continue;
    if (line.starts_with("level:")) {
      level = parse_u8(platform::trim_white_space(line.substr(6)));
    } else if (line.starts_with("status:")) {
      status = parse_u8(platform::trim_white_space(line.substr(7)));
    } else {
      for (std::string_view key : {"AC powered:", "USB powered:", "Wireless powered:"}) {
        if (line.starts_with(key)) {
          const std::string_view value = platform::trim_white_space(line.substr(key.size()));
          if (platform::equals_ignoring_ascii_case(value, "true")) powered = true;
          break;
        }
      }
    }
  }
  if (!level || !*level) return std::nullopt;
  BatteryStatus battery;
  battery.level = std::min<std::uint8_t>(**level, 100);
  // Android's BATTERY_STATUS_CHARGING (2) and BATTERY_STATUS_FULL (5).
  bool charging_status = status && *status && (**status == 2 || **status == 5);
  battery.charging = powered || charging_status;
  return battery;
}

std::vector<std::string> parse_package_list(std::string_view output) {
  std::vector<std::string> packages;
  for (std::string_view line : split_lines(output)) {
    line = platform::trim_white_space(line);
    if (line.starts_with("package:")) packages.emplace_back(line.substr(8));
  }
  return packages;
}

}  // namespace orvl::android
