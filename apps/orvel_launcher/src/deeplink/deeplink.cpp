#include "deeplink/deeplink.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/process_info.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::deeplink {
namespace {

namespace fs = std::filesystem;

bool selects_phone(std::string_view query) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = pair.substr(0, eq);
      const std::string_view value = pair.substr(eq + 1);
      const auto value_is = [&](std::string_view word) { return platform::equals_ignoring_ascii_case(value, word); };
      if ((key == "target" || key == "platform") && (value_is("apk") || value_is("phone") || value_is("android")))
        return true;
    }
    if (amp == std::string_view::npos) return false;
    query.remove_prefix(amp + 1);
  }
}

std::atomic<unsigned> take_counter{0};

fs::path hand_off_path() { return catalog::base_dir() / catalog::kDeepLinkIpcFileName; }

bool is_own_regular_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

}  // namespace

bool is_usable_app_id(std::string_view id) {
  return id.size() <= kMaxAppIdBytes && catalog::is_valid_app_id(id);
}

std::optional<DeepLinkCommand> parse_deeplink_arg(std::string_view arg) {
  if (!platform::is_valid_utf8(arg)) return std::nullopt;
  std::string_view link = platform::trim_char(platform::trim_white_space(arg), '"');
  if (!link.starts_with(kScheme)) return std::nullopt;
  link.remove_prefix(kScheme.size());

  const std::size_t question = link.find('?');
  std::string_view path = link.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view() : link.substr(question + 1);

  // Only the leading slashes go before the prefix test: "install/" alone is the prefix with no id after it,
  // not an app called "install".
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.starts_with("install/")) {
    path.remove_prefix(8);
  } else if (path.starts_with("download/")) {
    path.remove_prefix(9);
  }
  path = platform::trim_char(path, '/');
  // Any id makes it a link, so a hostile one is handed over like any other (rather than opening a second
  // launcher); it is refused where an id is used.
  if (path.empty()) return std::nullopt;

  return DeepLinkCommand{std::string(path), selects_phone(query) ? DeepLinkTarget::AndroidApk
                                                                 : DeepLinkTarget::WindowsExe};
}

std::optional<DeepLinkCommand> read_hand_off(std::string_view bytes) {
  auto command = catalog::parse_deeplink_command(bytes);
  if (!command || !is_usable_app_id(command->app_id)) return std::nullopt;
  return std::move(*command);
}

std::optional<DeepLinkCommand> parse_deeplink_args(std::span<const std::string> args) {
  for (const auto& arg : args) {
    if (auto command = parse_deeplink_arg(arg)) return command;
  }
  return std::nullopt;
}

std::optional<DeepLinkCommand> parse_deeplink_args() {
  const auto args = platform::process_arguments();
  return parse_deeplink_args(std::span<const std::string>(args));
}

std::expected<void, std::string> write_deeplink_ipc(const DeepLinkCommand& command) {
  (void)catalog::create_program_dirs(catalog::base_dir());
  return platform::write_file_atomic(hand_off_path(), catalog::write_deeplink_command(command));
}

std::optional<DeepLinkCommand> take_deeplink_ipc() {
  const fs::path path = hand_off_path();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  // A link, a folder, a pipe or another user's file at our name is not ours to read or remove.
  if (!is_own_regular_file(st)) return std::nullopt;

  // From here on the file is ours alone: a newer hand-off lands at the public name and waits for the next
  // poll, and another launcher polling at the same moment finds nothing to rename.
  const fs::path taken = path.parent_path() / ("." + std::string(catalog::kDeepLinkIpcFileName) + ".taken-" +
                                               std::to_string(::getpid()) + "-" +
                                               std::to_string(take_counter.fetch_add(1)));
  if (::rename(path.c_str(), taken.c_str()) != 0) return std::nullopt;

  auto bytes = platform::read_owned_file(taken, kMaxHandOffBytes);
  if (!bytes) {
    // Still a file of ours within the size limit: the read itself failed, so leave the link for the next
    // poll, unless a newer one has taken its place meanwhile. Anything else is dropped.
    struct stat again {};
    const bool retry = ::lstat(taken.c_str(), &again) == 0 && is_own_regular_file(again) &&
                       static_cast<std::uint64_t>(again.st_size) <= kMaxHandOffBytes;
    if (!retry || ::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
      ::unlink(taken.c_str());
    return std::nullopt;
  }
  ::unlink(taken.c_str());

  return read_hand_off(*bytes);
}

}  // namespace orvl::deeplink
