/*
 * Turns phone operations into runs of the adb program and reads back what it printed. Each command
 * is built by adb_command with no console window. Device-scoped commands get "-s serial" in front
 * from on_device. run_adb_captured waits within a limit and returns both outputs as text.
 * run_adb_uncaptured only waits and kills on timeout. The higher-level operations check any
 * package name before it reaches the phone's shell, then judge success from adb's output.
 */
#include "android/adb.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include <orvl/platform/fs.hpp>
#include <orvl/platform/process.hpp>

#include "android/adb_text.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"
#include "android/device_parse.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::android {
namespace {

namespace fs = std::filesystem;

// Every adb run is built here, so all of them share the no-window flag; `capture` alone decides
// whether the outputs are collected.
platform::Command adb_command(const fs::path& adb, const std::vector<std::string>& args, bool capture) {
  platform::Command command;
  command.program = platform::utf8_from_path(adb);
  command.args = args;
  command.creation_flags = platform::kCreateNoWindow;
  command.capture_output = capture;
  return command;
}

// For example, on_device("R5C", {"shell", "input"}) gives {"-s", "R5C", "shell", "input"}, so adb
// addresses that one device.
std::vector<std::string> on_device(std::string_view serial, std::initializer_list<std::string_view> rest) {
  std::vector<std::string> args{"-s", std::string(serial)};
  for (std::string_view word : rest) args.emplace_back(word);
  return args;
}

// Explicit ranges keep the package check to ASCII whatever the C locale is.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

fs::path locate_adb() {
  std::vector<fs::path> roots;
  // The push order is the search order, so ANDROID_HOME wins over ANDROID_SDK_ROOT and
  // LOCALAPPDATA.
  if (auto v = platform::env_var("ANDROID_HOME")) roots.push_back(platform::path_from_utf8(*v));
  if (auto v = platform::env_var("ANDROID_SDK_ROOT")) roots.push_back(platform::path_from_utf8(*v));
  if (auto v = platform::env_var("LOCALAPPDATA")) roots.push_back(platform::path_from_utf8(*v) / "Android" / "Sdk");
  for (const fs::path& root : roots) {
    fs::path candidate = root / "platform-tools" / kAdbFileName;
    std::error_code ec;
    // With an error_code, status does not throw; an unreadable path gives a status that exists()
    // rejects, so that root is skipped.
    if (fs::exists(fs::status(candidate, ec))) return candidate;
  }
  return fs::path(kAdbFileName);
}

bool is_valid_package_name(std::string_view name) {
  std::size_t segments = 0;
  std::size_t start = 0;
  // "com.example" gives two segments and passes. "app" has one segment, and "com." or "" has an
  // empty segment, so both fail. "1a.b" starts a segment with a digit and fails.
  while (true) {
    std::size_t dot = name.find('.', start);
    // For the last segment, npos as the length takes the rest of the name.
    std::string_view segment = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
    if (segment.empty() || !is_ascii_letter(segment.front())) return false;
    for (char c : segment)
      if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
    ++segments;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return segments >= 2;
}

std::string invalid_package_text(std::string_view name) {
  // The name is made valid UTF-8, so odd bytes in it cannot make the message ill-formed.
  return "Invalid Android package name \"" + platform::lossy_utf8(name) + "\"";
}

std::expected<AdbOutput, std::string> run_adb_captured(const fs::path& adb, const std::vector<std::string>& args,
                                                       std::chrono::milliseconds limit) {
  platform::Command command = adb_command(adb, args, true);
  command.time_limit = limit;
  auto result = platform::run(command);
  // The run's error text passes through unchanged: adb could not start, or it ran past the limit.
  if (!result) return std::unexpected(result.error());
  AdbOutput output;
  output.exit_code = result->status.code;
  // The exit code and success are kept apart, since a killed adb has a non-zero code yet no plain
  // failure status.
  output.success = result->status.success();
  output.out = platform::lossy_utf8(result->out);
  output.err = platform::lossy_utf8(result->err);
  return output;
}

void run_adb_uncaptured(const fs::path& adb, const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  auto child = platform::spawn(adb_command(adb, args, false));
  // If adb cannot start, there is nothing to wait for, and the failure stays silent.
  if (!child) return;
  if (child->wait_until(std::chrono::steady_clock::now() + limit)) return;
  // After the kill, wait() collects the ended process before returning.
  child->kill();
  child->wait();
}

std::expected<void, std::string> adb_install(const fs::path& adb, std::string_view serial, const fs::path& apk) {
  // An absolute path can never be taken by adb for one of its options.
  std::error_code ec;
  fs::path file = fs::absolute(apk, ec);
  // If the path cannot be made absolute, the path as given is used.
  if (ec) file = apk;
  auto result = run_adb_captured(adb, on_device(serial, {"install", "-r", file.native()}), kAdbInstallLimit);
  if (!result) return std::unexpected("Failed to run adb install: " + result.error());
  // adb's output is matched for "Success" rather than read from the exit code.
  if (result->out.find("Success") != std::string::npos) return {};
  std::string text = "Install failed: ";
  text += platform::trim_white_space(result->out);
  text += ' ';
  text += platform::trim_white_space(result->err);
  // Trimming the joined text again drops the space left when standard error is empty: "Failure
  // [X]" and "" give "Install failed: Failure [X]".
  return std::unexpected(std::string(platform::trim_white_space(text)));
}

std::expected<void, std::string> adb_launch_app(const fs::path& adb, std::string_view serial,
                                                std::string_view package) {
  // The check comes first, because the package name is parsed again by the phone's shell.
  if (!is_valid_package_name(package)) return std::unexpected(invalid_package_text(package));
  auto result = run_adb_captured(
      adb, on_device(serial, {"shell", "monkey", "-p", package, "-c", "android.intent.category.LAUNCHER", "1"}),
      kAdbLaunchLimit);
  if (!result) return std::unexpected("Failed to launch app: " + result.error());
  // adb's standard error is returned as it stands, which may be empty.
  if (!result->success) return std::unexpected(result->err);
  return {};
}

void adb_toggle_rotation(const fs::path& adb, std::string_view serial) {
  auto current = run_adb_captured(adb, on_device(serial, {"shell", "settings", "get", "system", "user_rotation"}));
  // A failed read leaves the value empty, so the next value is "1".
  std::string_view value = current ? platform::trim_white_space(current->out) : std::string_view();
  // Only "1" turns to "0"; "0", "3" or an empty value all turn to "1".
  std::string_view next = value == "1" ? "0" : "1";
  // Auto-rotation is switched off first, as user_rotation only holds while it is off.
  run_adb_uncaptured(adb, on_device(serial, {"shell", "settings", "put", "system", "accelerometer_rotation", "0"}));
  run_adb_uncaptured(adb, on_device(serial, {"shell", "settings", "put", "system", "user_rotation", next}));
}

bool adb_package_installed(const fs::path& adb, std::string_view serial, std::string_view package) {
  if (!is_valid_package_name(package)) return false;
  // The package filter matches any name containing it, so the exact comparison below decides.
  auto result = run_adb_captured(adb, on_device(serial, {"shell", "pm", "list", "packages", package}));
  if (!result) return false;
  const std::vector<std::string> listed = parse_package_list(result->out);
  // For example, asking for "com.a" when only "com.ab" is listed returns false.
  return std::ranges::find(listed, package) != listed.end();
}

std::optional<std::vector<std::string>> adb_installed_packages(const fs::path& adb, std::string_view serial,
                                                               std::chrono::milliseconds limit) {
  auto result = run_adb_captured(adb, on_device(serial, {"shell", "pm", "list", "packages"}), limit);
  if (!result) return std::nullopt;
  return parse_package_list(result->out);
}

void adb_key_event(const fs::path& adb, std::string_view serial, std::uint32_t key_code) {
  // The key code goes to the phone as decimal text.
  run_adb_uncaptured(adb, on_device(serial, {"shell", "input", "keyevent", std::to_string(key_code)}));
}

}  // namespace orvl::android
