#include "deeplink/deeplink.hpp"

#include <cstdint>
#include <filesystem>

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::deeplink {
namespace {

namespace fs = std::filesystem;

// Walks the &-separated pairs and stops at the first match; a pair with no "=" is skipped. Keys
// compare case-sensitively and values ignore ASCII case, so "a&target=APK" is true and
// "Platform=apk" is false.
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

fs::path hand_off_path() { return catalog::base_dir() / catalog::kDeepLinkIpcFileName; }

}  // namespace

bool is_usable_app_id(std::string_view id) {
  return id.size() <= kMaxAppIdBytes && catalog::is_valid_app_id(id);
}

std::optional<DeepLinkCommand> parse_deeplink_arg(std::string_view arg) {
  if (!platform::is_valid_utf8(arg)) return std::nullopt;
  // Outer white space goes first, then double quotes, so a quoted argument still starts with the
  // scheme.
  std::string_view link = platform::trim_char(platform::trim_white_space(arg), '"');
  if (!link.starts_with(kScheme)) return std::nullopt;
  link.remove_prefix(kScheme.size());

  const std::size_t question = link.find('?');
  std::string_view path = link.substr(0, question);
  // No "?" leaves the query empty, which selects the Windows build.
  const std::string_view query = question == std::string_view::npos ? std::string_view() : link.substr(question + 1);

  // Only the leading slashes go before the prefix test: "install/" alone is the prefix with no id after it,
  // not an app called "install".
  while (path.starts_with('/')) path.remove_prefix(1);
  // Only one prefix is removed: "/install/com.x/" becomes "com.x", while "install/download/x"
  // keeps "download/x" as its id.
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
  // A well-formed command naming an unusable id is treated like unreadable bytes.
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
  const auto args = platform::command_line_arguments();
  return parse_deeplink_args(std::span<const std::string>(args));
}

std::expected<void, std::string> write_deeplink_ipc(const DeepLinkCommand& command) {
  (void)catalog::create_program_dirs(catalog::base_dir());
  return platform::write_file_atomic(hand_off_path(), catalog::write_deeplink_command(command));
}

std::optional<DeepLinkCommand> take_deeplink_ipc() {
  // None when there is no file or it was refused by size or kind.
  auto bytes = platform::take_owned_file(hand_off_path(), kMaxHandOffBytes);
  if (!bytes) return std::nullopt;
  return read_hand_off(*bytes);
}

}  // namespace orvl::deeplink
