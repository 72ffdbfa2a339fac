#pragma once
// The device poll: which phone is attached, its model and battery, and which catalog apps it already has.
// Runs on the worker thread about every 3 seconds while the worker is idle, on a PollDevices job, and after
// a phone install. Nothing survives a poll: each one lists the devices and loads the local catalog anew.

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/records.hpp"
#include "android/adb.hpp"
#include "common/protocol.hpp"

namespace orvl::android {

// adb's device list in its order, each usable device ("device" state) with its battery when the phone
// reports a readable level. Empty when adb cannot be started.
std::vector<AndroidDevice> list_devices(const std::filesystem::path& adb);

// The first device whose state is exactly "device"; the others are dropped.
[[nodiscard]] std::optional<AndroidDevice> first_ready_device(std::vector<AndroidDevice> devices);

// One poll's outcome: the ready phone (or, when none is ready, the first one listed by a second listing,
// whatever its state) and, for a usable phone, the packages of the local catalog found on it. All its adb
// calls together take at most `limit`: what is not asked in time is left out, and a listing that failed is
// not asked again.
DeviceSnapshot poll_device_snapshot(const std::filesystem::path& adb,
                                    std::chrono::milliseconds limit = kAdbQueryLimit);

// Runs a poll and always sends one Devices message (a closed channel is ignored).
void poll_devices(const std::filesystem::path& adb, const MessageSender& messages);

}  // namespace orvl::android
