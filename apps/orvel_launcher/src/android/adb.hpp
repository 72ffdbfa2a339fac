#pragma once
// The Android SDK's adb, run as a child process for every phone operation. Each operation here is one or a
// few adb commands, waited for on the worker thread, each within a time limit suited to it: a hung adb would
// otherwise hold the worker, and every job behind it, for as long as it hangs.
// Arguments are passed one per argv entry, never joined, so a serial or a file path stays one argument
// whatever it holds. What reaches the phone's shell ("adb shell" joins its arguments and the phone parses
// them again) is either fixed text or a package name checked against the package-name grammar first.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::android {

// adb's file name: the SDK's program carries the host's executable suffix.
#ifdef _WIN32
inline constexpr std::string_view kAdbFileName = "adb.exe";
#else
inline constexpr std::string_view kAdbFileName = "adb";
#endif

// Where adb is: the first "platform-tools/adb" that exists under ANDROID_HOME, ANDROID_SDK_ROOT or
// LOCALAPPDATA/Android/Sdk (a variable set to an empty value still counts, as a relative root), else the bare
// file name, which the search path resolves when the command starts. Found once per worker thread.
std::filesystem::path locate_adb();

// An Android package name: at least two dot-separated segments of ASCII letters, digits and "_", each
// starting with a letter. Only names that pass ever reach the phone's shell.
bool is_valid_package_name(std::string_view name);

// The failure text for a package name that does not pass is_valid_package_name.
std::string invalid_package_text(std::string_view name);

// Time limits: a query answers in well under a second on a healthy link; starting an app waits for the
// phone's activity manager; an install copies the whole package over USB or the network first.
inline constexpr std::chrono::milliseconds kAdbQueryLimit{20'000};
inline constexpr std::chrono::milliseconds kAdbLaunchLimit{60'000};
inline constexpr std::chrono::milliseconds kAdbInstallLimit{600'000};

// What a captured adb command printed, as text (ill-formed UTF-8 replaced by U+FFFD).
struct AdbOutput {
  int exit_code = 0;    // adb's exit status (128 + signal number when killed)
  bool success = true;  // exited normally with status 0
  std::string out;      // standard output
  std::string err;      // standard error
};

// Runs adb with the arguments, no input, both outputs captured; the error says why adb could not start or
// that it did not finish within `limit` (it is then killed).
[[nodiscard]]
std::expected<AdbOutput, std::string> run_adb_captured(const std::filesystem::path& adb,
                                                       const std::vector<std::string>& args,
                                                       std::chrono::milliseconds limit = kAdbQueryLimit);
// Runs adb with the launcher's own standard streams and waits, at most `limit`; the outcome is not read.
void run_adb_uncaptured(const std::filesystem::path& adb, const std::vector<std::string>& args,
                        std::chrono::milliseconds limit = kAdbQueryLimit);

// "-s" serial "install" "-r" apk: success when adb's standard output contains "Success" anywhere (the exit
// status is not looked at: adb has exited 0 on failed installs), else "Install failed: " with both outputs.
[[nodiscard]]
std::expected<void, std::string> adb_install(const std::filesystem::path& adb, std::string_view serial,
                                             const std::filesystem::path& apk);

// Starts the package's launcher activity through the monkey tool; a non-zero exit fails with adb's
// standard error as it stands.
[[nodiscard]]
std::expected<void, std::string> adb_launch_app(const std::filesystem::path& adb, std::string_view serial,
                                                std::string_view package);

// Switches between the natural orientation (0) and a quarter turn (1) with auto-rotation off. Silent.
void adb_toggle_rotation(const std::filesystem::path& adb, std::string_view serial);

// Whether the phone lists exactly this package (a longer name that merely contains it does not count).
bool adb_package_installed(const std::filesystem::path& adb, std::string_view serial, std::string_view package);

// Every package the phone lists, in its order; none when adb fails. One command for the whole phone, so a
// device poll costs the same however many apps the catalog holds.
[[nodiscard]]
std::optional<std::vector<std::string>> adb_installed_packages(const std::filesystem::path& adb,
                                                               std::string_view serial,
                                                               std::chrono::milliseconds limit = kAdbQueryLimit);

// Sends one Android key code. Silent.
void adb_key_event(const std::filesystem::path& adb, std::string_view serial, std::uint32_t key_code);

}  // namespace orvl::android
