#include "installer/launcher_swap.hpp"

#include <atomic>
#include <mutex>
#include <system_error>

#include "catalog/paths.hpp"
#include "installer/executable_format.hpp"
#include "installer/files.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

std::atomic<int> swaps_in_progress{0};

// Counts one swap for launcher_swap_in_progress() while it lives.
class SwapInProgress {
 public:
  SwapInProgress() noexcept { swaps_in_progress.fetch_add(1, std::memory_order_acq_rel); }
  ~SwapInProgress() { swaps_in_progress.fetch_sub(1, std::memory_order_acq_rel); }
  SwapInProgress(const SwapInProgress&) = delete;
  SwapInProgress& operator=(const SwapInProgress&) = delete;
};

std::mutex step_hook_mutex;
std::function<bool(SwapStep)> step_hook;

// False when the test hook makes this step fail.
bool step_allowed(SwapStep step) {
  std::function<bool(SwapStep)> hook;
  {
    const std::lock_guard lock(step_hook_mutex);
    hook = step_hook;
  }
  return !hook || hook(step);
}

const std::error_code kRefused = std::make_error_code(std::errc::operation_not_permitted);

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Makes `old` a second name of `current` (or a copy where hard links are not possible).
void keep_old_copy(const fs::path& current, const fs::path& old) {
  std::error_code ec;
  if (!step_allowed(SwapStep::kKeepOldCopy)) return;  // the old copy is a convenience; the swap goes on
  platform::hard_link(current, old, ec);
  if (ec) (void)copy_file_atomic(current, old);
}

}  // namespace

std::expected<void, std::string> swap_in_launcher(const fs::path& new_build) {
  const SwapInProgress counted;
  const fs::path folder = catalog::launcher_dir();
  const fs::path current = folder / kLauncherExeName;
  const fs::path old = folder / kLauncherOldName;
  std::error_code ec;
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    platform::remove_path(new_build, ec);
    return std::unexpected(std::move(text));
  };

  const ExecutableFormat format = executable_format(new_build);
  const bool for_this_system = step_allowed(SwapStep::kCheckFormat) && is_program_for_this_system(new_build);
  if (!for_this_system) {
    // A file that is no program at all is said to be one thing only, not also "not for this system".
    const std::string what = format == ExecutableFormat::kOther
                                 ? describe_format(format)
                                 : describe_format(format) + ", not a program for this system";
    return fail("The new orvl-launcher.exe is " + what + "; the installed launcher is unchanged");
  }
  if (!step_allowed(SwapStep::kSetMode) || !make_executable(new_build))
    return fail("Failed to make the new orvl-launcher.exe executable");

  const bool had_current = exists_no_follow(current);
  if (had_current) {
    // The old copy may only go while the current build exists: then it is never the last copy.
    if (step_allowed(SwapStep::kDropOldCopy)) platform::remove_path(old, ec);
    keep_old_copy(current, old);
  }
  if (!step_allowed(SwapStep::kReplace)) ec = kRefused;
  // Replaces the current build in one step; where the system keeps a running program's file from being
  // replaced, the running file is moved aside first and back again when the new one cannot follow.
  else platform::replace_program_file(new_build, current, ec);
  if (ec) return fail("Failed to put the new orvl-launcher.exe in place: " + ec.message());
  // The rename reaches the disk with the folder's entry, so a crash just after it keeps the new build.
  if (step_allowed(SwapStep::kSyncFolder)) platform::sync_folder(folder);
  return {};
}

bool recover_launcher_copy() {
  const fs::path folder = catalog::launcher_dir();
  const fs::path current = folder / kLauncherExeName;
  const fs::path old = folder / kLauncherOldName;
  if (exists_no_follow(current) || !exists_no_follow(old)) return false;
  const SwapInProgress counted;
  if (!step_allowed(SwapStep::kRestoreOld)) return false;
  std::error_code ec;
  platform::rename_path(old, current, ec);
  if (ec) return false;
  // Put back as it was: a mode that cannot be set now is no reason to leave no launcher at all.
  (void)make_executable(current);
  platform::sync_folder(folder);
  return true;
}

bool launcher_swap_in_progress() noexcept { return swaps_in_progress.load(std::memory_order_acquire) > 0; }

void set_launcher_swap_step_hook(std::function<bool(SwapStep step)> hook) {
  const std::lock_guard lock(step_hook_mutex);
  step_hook = std::move(hook);
}

}  // namespace orvl::installer
