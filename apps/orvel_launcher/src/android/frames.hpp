#pragma once
// What the interface shows for a phone: the device-frame picture drawn around its mirrored screen, and its
// serial shortened to fit a pill. Pure; called on the UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "common/records.hpp"

namespace orvl::android {

// The frame picture compiled into the program; every other frame is downloaded.
inline constexpr std::string_view kBuiltInFrameId = "pixel_10";

// The frame id for the device's model ("pixel_10" when it has none or none of the known pieces fit).
std::string_view device_frame_for_model(const AndroidDevice& device);
std::string_view device_frame_for_model(const std::optional<std::string>& model);

// The serial as shown: unchanged below 7 characters, else "…" and its last 5 characters.
std::string short_serial(std::string_view serial);

}  // namespace orvl::android
