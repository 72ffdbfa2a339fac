#pragma once
// Tidying the base folder at start-up after a process that was killed mid-way: half-downloaded and
// half-copied files are swept, and a launcher left only under its old name is put back.

#include <chrono>
#include <filesystem>

namespace orvl::installer {

// A temporary untouched for this long belongs to no live process: every transfer writes more often than
// this, or its stall limit has long ended it.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// True for the names the program gives its temporaries: "*.downloading", "*.copying", ".*.tmp-*", the staged
// "orvl-launcher-update.exe" and an app's staged "*.exe.new".
bool is_temporary_name(const std::string& file_name);

// Removes every temporary older than kStaleTemporaryAge in the base folder, its Launcher, app_media and
// device_frames folders and each app folder, and what an uninstall left of an app folder it had renamed
// (whatever its age). Returns how many went.
std::size_t sweep_stale_temporaries();

// recover_launcher_copy, then sweep_stale_temporaries.
void start_up_housekeeping();

}  // namespace orvl::installer
