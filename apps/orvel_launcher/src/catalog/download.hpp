#pragma once
// The four download variants: pictures without progress, and the three artifact downloads (an app's
// payload, the launcher's update, an APK) with progress after every 16 KiB piece and the digest check.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/download_core.hpp"
#include "common/protocol.hpp"

namespace orvl::catalog {

// One progress report: its text and percentage.
struct ProgressStep {
  std::string text;
  std::uint8_t percent = 0;
  bool operator==(const ProgressStep&) const = default;
};

// Reports after `received` bytes, `total` the announced size when known (megabytes of 1,048,576 bytes,
// one decimal).
ProgressStep payload_progress(std::uint64_t received, std::optional<std::uint64_t> total);
ProgressStep update_progress(std::uint64_t received, std::optional<std::uint64_t> total);
ProgressStep apk_progress(std::uint64_t received, std::optional<std::uint64_t> total);

// Pictures: whole-request limit, no progress, no digest.
[[nodiscard]]
std::expected<void, std::string> download_file(std::string_view url, const std::filesystem::path& destination,
                                               const NetLimits& limits = {});

// Artifacts: stall limit instead of a whole-request limit; `expected_sha256`, when present and not empty,
// must match the bytes or the download fails and the destination is left as it was. `stated_size` is the
// record's `size_bytes` (0: not stated); a body far larger fails (see `stated_size_ceiling`).
[[nodiscard]]
std::expected<void, std::string> download_app_payload(std::string_view url,
                                                      const std::filesystem::path& destination,
                                                      ProgressReporter progress,
                                                      const std::optional<std::string>& expected_sha256,
                                                      const NetLimits& limits = {}, std::uint64_t stated_size = 0);
[[nodiscard]]
std::expected<void, std::string> download_launcher_update(std::string_view url,
                                                          const std::filesystem::path& destination,
                                                          ProgressReporter progress,
                                                          const std::optional<std::string>& expected_sha256,
                                                          const NetLimits& limits = {}, std::uint64_t stated_size = 0);
[[nodiscard]]
std::expected<void, std::string> download_apk(std::string_view url, const std::filesystem::path& destination,
                                              ProgressReporter progress,
                                              const std::optional<std::string>& expected_sha256,
                                              const NetLimits& limits = {}, std::uint64_t stated_size = 0);

}  // namespace orvl::catalog
