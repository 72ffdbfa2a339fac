#pragma once
// The launcher's own install and update into base/Launcher: a downloaded update, or a copy of the running
// executable when there is no update address; then the orvl:// scheme, the Uninstall entry and the chosen
// shortcuts.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "installer/pacing.hpp"
#include "common/protocol.hpp"

namespace orvl::installer {

inline constexpr const char* kLauncherExeName = "orvl-launcher.exe";
inline constexpr const char* kLauncherUpdateName = "orvl-launcher-update.exe";
inline constexpr const char* kLauncherOldName = "orvl-launcher.old.exe";

// Performs an InstallPc job for the launcher's own id: progress 15, 32, the download's own (with an update
// address), 82 and 95, then exactly one JobResult. The installed executable is replaced only by a whole new
// build; when putting it in place fails the old one is restored and the job fails.
void install_launcher(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing = {});

// Moves `new_build` (a file in the Launcher folder) over orvl-launcher.exe: the current one is renamed to
// orvl-launcher.old.exe first (a running program can be renamed, not overwritten) and moved back when the
// new one cannot be put in place.
std::expected<void, std::string> swap_in_launcher(const std::filesystem::path& new_build);

// True while some thread is inside the renames that put a new launcher build in place. The program must
// not end then: the launcher's executable could be left under the wrong name.
bool launcher_swap_in_progress() noexcept;

// Called with a step's number just before each rename of a swap (tests hold the swap there; empty: none).
void set_launcher_swap_step_hook(std::function<void(int step)> hook);

}  // namespace orvl::installer
