#pragma once
// File steps of the installs: copies that never leave a half-written executable under the real name, the
// executable bits a downloaded program needs here, and the clock for installed.json.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvl::installer {

// Copies `from` over `to` through a temporary file in `to`'s folder and a rename, so `to` is either the old
// file or the whole new one. The copy keeps `from`'s permissions. The error text is the system's.
[[nodiscard]]
std::expected<void, std::string> copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives execute permission to whoever may read the file (a downloaded program
// arrives without it). A failure is the cause: the file then cannot be started, which must not pass for a
// finished install.
[[nodiscard]] std::expected<void, std::string> make_executable(const std::filesystem::path& file);

// Wall-clock time in whole Unix seconds, 0 before the epoch.
std::uint64_t unix_seconds_now();

// `a` and `b` name the same file by their components, after making them absolute.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace orvl::installer
