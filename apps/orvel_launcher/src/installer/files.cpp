/*
 * Holds the file helpers of the installs. The atomic copy goes through a ".copying" sibling and a
 * rename, a name the start-up sweep treats as a temporary. Execute bits are added per reader, the
 * clock is clamped for installed.json, and paths are compared lexically.
 */
#include "installer/files.hpp"

#include <chrono>
#include <system_error>

#include "catalog/download_core.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

std::expected<void, std::string> copy_file_atomic(const fs::path& from, const fs::path& to) {
  fs::path temp = to;
  temp += ".copying";
  std::error_code ec;
  // A leftover from an earlier killed copy is removed first; its error is ignored.
  platform::remove_path(temp, ec);
  // Either the false return or ec can signal failure, and the generic text is used only when ec is
  // clear.
  if (!platform::copy_file(from, temp, ec) || ec) {
    // A full disk is named as such, as the downloads name it.
    const std::string cause = ec ? catalog::write_failure_text(ec.value()) : "copy failed";
    // ec is reused here, which is why the cause was taken first.
    platform::remove_path(temp, ec);
    return std::unexpected(cause);
  }
  // The rename stays within `to`'s folder, replacing `to` in one step.
  platform::rename_path(temp, to, ec);
  if (ec) {
    const std::string cause = ec.message();
    platform::remove_path(temp, ec);
    return std::unexpected(cause);
  }
  return {};
}

std::expected<void, std::string> make_executable(const fs::path& file) {
  std::error_code ec;
  const fs::perms now = fs::status(file, ec).permissions();
  if (ec) return std::unexpected(ec.message());
  fs::perms add = fs::perms::none;
  // For example, mode 0640 gains owner and group execute and becomes 0750; others, lacking read,
  // get nothing.
  if ((now & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
  if ((now & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((now & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(file, add, fs::perm_options::add, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Errors from absolute are ignored, and no symlinks are resolved, so two links to one file
  // compare unequal.
  const fs::path full_a = fs::absolute(a, ec).lexically_normal();
  const fs::path full_b = fs::absolute(b, ec).lexically_normal();
  return full_a == full_b;
}

}  // namespace orvl::installer
