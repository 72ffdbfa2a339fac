#pragma once
// Reading adb's device list ("adb devices -l"), the phone's battery report ("dumpsys battery") and its
// package list ("pm list packages"). Pure
// functions over the captured text, so every output shape can be tested without a phone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.hpp"

namespace orvl::android {

// The devices of a device list, in adb's order, without battery. The first line is adb's heading; lines
// that are not "serial state [key:value...]" are skipped, as are the daemon's own "* ..." notes and the
// heading when those notes came first.
std::vector<AndroidDevice> parse_device_list(std::string_view output);

// The battery of a "dumpsys battery" report: present when the last "level:" line holds a readable level.
[[nodiscard]] std::optional<BatteryStatus> parse_battery(std::string_view output);

// The package names of a package list, in its order: what follows "package:" on each line that starts with
// it once white space at both ends of the line is trimmed; other lines are skipped.
std::vector<std::string> parse_package_list(std::string_view output);

// An unsigned 8-bit decimal number: an optional "+", then digits only; no value for anything else or for
// a value above 255.
[[nodiscard]] std::optional<std::uint8_t> parse_u8(std::string_view text);

}  // namespace orvl::android
