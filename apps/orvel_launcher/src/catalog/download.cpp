/*
 * Each artifact download is one call of download_to_file that differs from the others only in its
 * step function, which maps the bytes received so far to a progress text and percentage.
 * download_artifact wraps that step in a chunk observer that hands each step to the
 * ProgressReporter. It passes no byte cap of its own, so only the ceiling of the catalog's stated
 * size bounds an artifact. Pictures go through with a whole-request timeout and a byte cap, and
 * without progress or digest.
 */
#include "catalog/download.hpp"

#include <cmath>
#include <cstdio>

namespace orvl::catalog {
namespace {

constexpr double kMegabyte = 1048576.0;

// Bytes as megabytes with one decimal: 18,750,000 bytes gives "17.9".
std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / kMegabyte);
  return text;
}

// Capped at 1, so a body that has outrun its announced size never reports past the top of its
// stage.
double fraction(std::uint64_t received, std::uint64_t total) {
  return std::min(static_cast<double>(received) / static_cast<double>(total), 1.0);
}

// Nearest whole number, halves away from zero: 48.5 gives 49.
std::uint8_t round_percent(double value) { return static_cast<std::uint8_t>(std::round(value)); }

// Only the whole-request timeout is set here, with no stall or minimum-speed limit.
platform::HttpOptions picture_options(const NetLimits& limits) {
  platform::HttpOptions o;
  o.total_timeout = limits.picture_timeout;
  o.ca_bundle = limits.ca_bundle;
  return o;
}

// A stall limit and a minimum speed replace a whole-request timeout, so a large body on a slow but
// steady connection is not cut off.
platform::HttpOptions artifact_options(const NetLimits& limits) {
  platform::HttpOptions o;
  o.stall_timeout = limits.artifact_stall;
  o.min_speed_bytes = limits.artifact_min_speed_bytes;
  o.min_speed_window = limits.artifact_min_speed_window;
  o.ca_bundle = limits.ca_bundle;
  return o;
}

using StepFn = ProgressStep (*)(std::uint64_t, std::optional<std::uint64_t>);

// `step` runs after every written piece; the lambda holds `progress` by reference, and `progress`
// lives until download_to_file returns.
std::expected<void, std::string> download_artifact(std::string_view url, const std::filesystem::path& destination,
                                                   ProgressReporter progress,
                                                   const std::optional<std::string>& expected_sha256,
                                                   const NetLimits& limits, std::uint64_t stated_size, StepFn step) {
  auto report = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    ProgressStep s = step(received, total);
    progress.report(std::move(s.text), s.percent);
  };
  return download_to_file(url, destination, artifact_options(limits), report, expected_sha256, UINT64_MAX,
                          stated_size);
}

}  // namespace

// A known size spans 22 to 75 percent: half received gives 0.5 * 53 + 22 = 48.5, which rounds to
// 49. An unknown size stays at 49 and leaves the total out of the text.
ProgressStep payload_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!total)
    return {"Step 2/4 \u00b7 Downloading payload (" + megabytes(received) + " MB)\u2026", 49};
  return {"Step 2/4 \u00b7 Downloading payload (" + megabytes(received) + " MB / " + megabytes(*total) + " MB)",
          round_percent(fraction(received, *total) * 53.0 + 22.0)};
}

// A known size spans 25 to 75 percent: a quarter received gives 37.5, which rounds to 38. An
// unknown size shows "0.0 MB" as the total and reports 50.
ProgressStep update_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
  const std::string text = "Step 2/4 \u00b7 Downloading update (" + megabytes(received) + " MB / " +
                           megabytes(total.value_or(0)) + " MB)";
  if (!total) return {text, 50};
  return {text, round_percent(fraction(received, *total) * 50.0 + 25.0)};
}

// A known size spans 0 to 80 percent: 99 percent received gives 79.2, which reports 79. An unknown
// size stays at 40.
ProgressStep apk_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
  const std::string text =
      "Downloading APK: " + megabytes(received) + " MB / " + megabytes(total.value_or(0)) + " MB";
  if (!total) return {text, 40};
  const double share = std::min(static_cast<double>(received) / static_cast<double>(*total) * 80.0, 80.0);
  return {text, static_cast<std::uint8_t>(share)};  // cut toward zero, not rounded
}

// The picture cap bounds the body; there is no observer and no digest.
std::expected<void, std::string> download_file(std::string_view url, const std::filesystem::path& destination,
                                               const NetLimits& limits) {
  return download_to_file(url, destination, picture_options(limits), nullptr, std::nullopt, limits.picture_max_bytes);
}

std::expected<void, std::string> download_app_payload(std::string_view url,
                                                      const std::filesystem::path& destination,
                                                      ProgressReporter progress,
                                                      const std::optional<std::string>& expected_sha256,
                                                      const NetLimits& limits, std::uint64_t stated_size) {
  return download_artifact(url, destination, std::move(progress), expected_sha256, limits, stated_size,
                           &payload_progress);
}

std::expected<void, std::string> download_launcher_update(std::string_view url,
                                                          const std::filesystem::path& destination,
                                                          ProgressReporter progress,
                                                          const std::optional<std::string>& expected_sha256,
                                                          const NetLimits& limits, std::uint64_t stated_size) {
  return download_artifact(url, destination, std::move(progress), expected_sha256, limits, stated_size,
                           &update_progress);
}

std::expected<void, std::string> download_apk(std::string_view url, const std::filesystem::path& destination,
                                              ProgressReporter progress,
                                              const std::optional<std::string>& expected_sha256,
                                              const NetLimits& limits, std::uint64_t stated_size) {
  return download_artifact(url, destination, std::move(progress), expected_sha256, limits, stated_size,
                           &apk_progress);
}

}  // namespace orvl::catalog
