#pragma once
// Putting a new launcher build in place so that "orvl-launcher.exe" is never missing and never half
// written, whenever the process is killed: the replaced build is kept as "orvl-launcher.old.exe" (a hard
// link where the file system has them, else a copy) and the new build, already executable, is renamed
// straight over the current one in one step. A lone old copy (left by a swap that could not replace in
// one step) is put back at start-up and never deleted while it is the only one.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace orvl::installer {

inline constexpr const char* kLauncherExeName = "orvl-launcher.exe";
inline constexpr const char* kLauncherUpdateName = "orvl-launcher-update.exe";
inline constexpr const char* kLauncherOldName = "orvl-launcher.old.exe";

// The steps of a swap and of the start-up recovery, in the order they are taken.
enum class SwapStep {
  kCheckFormat,   // the new build must be a program for this system
  kSetMode,       // the new build gets its final, executable mode
  kDropOldCopy,   // the previous old copy goes (only while a current build exists)
  kKeepOldCopy,   // the current build is kept under the old name
  kReplace,       // the new build is renamed over the current one
  kSyncFolder,    // the folder's new entries are flushed to disk
  kRestoreOld,    // recovery: a lone old copy becomes the current build again
};

// Moves `new_build` (a file in the Launcher folder) over orvl-launcher.exe. Fails, with the working copy
// untouched and `new_build` removed, when the new build is not a program for this system or cannot be put
// in place.
[[nodiscard]] std::expected<void, std::string> swap_in_launcher(const std::filesystem::path& new_build);

// At start-up: when orvl-launcher.exe is missing and orvl-launcher.old.exe exists, the old copy is put
// back. True when it was.
bool recover_launcher_copy();

// True while some thread is inside the steps that put a new launcher build in place. The program must not
// end then: a swap that was cut short on a system without one-step replacement could leave the launcher
// under the wrong name.
bool launcher_swap_in_progress() noexcept;

// Called before each step of a swap or a recovery with that step; returning false makes the step fail as
// if the system had refused it. Tests use it to stop or fail a swap at every step (empty: none).
void set_launcher_swap_step_hook(std::function<bool(SwapStep step)> hook);

}  // namespace orvl::installer
