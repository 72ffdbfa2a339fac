// The half of the file library that std::filesystem gives on both systems; fs_posix.cpp and fs_win32.cpp
// hold the system calls.
#include "orvl/platform/fs.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "fs_internal.hpp"
#include "orvl/platform/file_faults.hpp"

namespace orvl::platform {
namespace detail {

std::string describe(const std::filesystem::path& path, const std::string& why) {
  return utf8_from_path(path) + ": " + why;
}

std::string describe_errno(const std::filesystem::path& path, int error) {
  return describe(path, std::strerror(error));
}

namespace {
std::atomic<unsigned> temp_counter{0};
}  // namespace

std::filesystem::path temporary_beside(const std::filesystem::path& path, unsigned long process_id) {
  // Only ASCII is added to the name, which keeps its own characters whatever they are.
  std::filesystem::path name(".");
  name += path.filename().native();
  name += ".tmp-" + std::to_string(process_id) + "-" + std::to_string(temp_counter.fetch_add(1));
  return path.parent_path() / name;
}

}  // namespace detail

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  return read_file(path, std::string().max_size() / 2);
}

bool stamp_is_settled(const FileStamp& stamp) {
  const std::int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A time ahead of the clock (a clock set back, a file from another machine) never counts as settled.
  return now_ns - stamp.changed_ns >= kSettledStampNs && now_ns - stamp.modified_ns >= kSettledStampNs;
}

std::optional<std::string> take_owned_file(const std::filesystem::path& path, std::size_t max_bytes) {
  static std::atomic<unsigned> take_counter{0};
  const auto size = detail::owned_regular_file_size(path);
  if (!size) return std::nullopt;  // a link, a folder, a pipe or another user's file is not ours
  // From here on the file is ours alone: a newer hand-off lands at the public name and waits for the next
  // take, and another reader taking at the same moment finds nothing to rename.
  std::filesystem::path name(".");
  name += path.filename().native();
  name += ".taken-" + std::to_string(current_process_id()) + "-" + std::to_string(take_counter.fetch_add(1));
  const std::filesystem::path taken = path.parent_path() / name;
  if (!detail::rename_no_replace(path, taken)) return std::nullopt;

  auto bytes = read_owned_file(taken, max_bytes);
  std::error_code ec;
  if (!bytes) {
    // Still a file of ours within the size limit: the read itself failed, so it goes back for the next
    // take, unless a newer one has taken its place meanwhile. Anything else is dropped.
    const auto again = detail::owned_regular_file_size(taken);
    if (!again || *again > max_bytes || !detail::rename_no_replace(taken, path)) std::filesystem::remove(taken, ec);
    return std::nullopt;
  }
  std::filesystem::remove(taken, ec);
  return std::move(*bytes);
}

namespace {

// True, with `ec` set, when the rule in force fails `op` on `path`.
bool refused(FileOp op, const std::filesystem::path& path, std::error_code& ec) {
  const int injected = injected_file_fault(op, path);
  if (injected == 0) return false;
  ec = std::error_code(injected, std::generic_category());
  return true;
}

}  // namespace

bool remove_path(const std::filesystem::path& path, std::error_code& ec) {
  return !refused(FileOp::kRemove, path, ec) && std::filesystem::remove(path, ec);
}

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  return !refused(FileOp::kCopy, to, ec) &&
         std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

void hard_link(const std::filesystem::path& target, const std::filesystem::path& link, std::error_code& ec) {
  if (!refused(FileOp::kLink, link, ec)) std::filesystem::create_hard_link(target, link, ec);
}

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
  constexpr auto kFailed = static_cast<std::uintmax_t>(-1);
  ec.clear();
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) {
      ec.clear();
      return 0;
    }
    return kFailed;
  }
  std::uintmax_t removed = 0;
  if (std::filesystem::is_directory(status)) {
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(it->path());
    if (ec) return kFailed;
    for (const auto& entry : entries) {
      const std::uintmax_t below = remove_tree(entry, ec);
      if (ec) return kFailed;
      removed += below;
    }
  }
  if (!remove_path(path, ec) && ec) return kFailed;
  return removed + 1;
}

}  // namespace orvl::platform
