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

namespace orvl::deeplink {
namespace {

namespace fs = std::filesystem;

// One decoded UTF-8 sequence: the code point and how many bytes it took; none for a malformed sequence
// (overlong forms, surrogates and values above U+10FFFF included).
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

std::optional<CodePoint> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) return CodePoint{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return CodePoint{value, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto cp = decode_at(text, at);
    if (!cp) return false;
    at += cp->length;
  }
  return true;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Both ends of valid UTF-8 text without white space.
std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const auto cp = decode_at(text, 0);
    if (!cp || !is_unicode_space(cp->value)) break;
    text.remove_prefix(cp->length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto cp = decode_at(text, start);
    if (!cp || !is_unicode_space(cp->value)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool selects_phone(std::string_view query) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = pair.substr(0, eq);
      const std::string_view value = pair.substr(eq + 1);
      if ((key == "target" || key == "platform") &&
          (equals_ignoring_ascii_case(value, "apk") || equals_ignoring_ascii_case(value, "phone") ||
           equals_ignoring_ascii_case(value, "android")))
        return true;
    }
    if (amp == std::string_view::npos) return false;
    query.remove_prefix(amp + 1);
  }
}

// The id later names the app's folder and media files, so it must be one path component of a length a
// folder entry can have.
bool is_usable_app_id(std::string_view id) {
  return id.size() <= kMaxAppIdBytes && catalog::is_single_path_component(id);
}

std::atomic<unsigned> take_counter{0};

fs::path hand_off_path() { return catalog::base_dir() / catalog::kDeepLinkIpcFileName; }

bool is_own_regular_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

}  // namespace

std::optional<DeepLinkCommand> parse_deeplink_arg(std::string_view arg) {
  if (!is_valid_utf8(arg)) return std::nullopt;
  std::string_view link = trim_char(trim_unicode_space(arg), '"');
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
  path = trim_char(path, '/');
  if (!is_usable_app_id(path)) return std::nullopt;

  return DeepLinkCommand{std::string(path), selects_phone(query) ? DeepLinkTarget::AndroidApk
                                                                 : DeepLinkTarget::WindowsExe};
}

std::optional<DeepLinkCommand> parse_deeplink_args(std::span<const std::string> args) {
  for (const auto& arg : args) {
    if (auto command = parse_deeplink_arg(arg)) return command;
  }
  return std::nullopt;
}

std::optional<DeepLinkCommand> parse_deeplink_args() {
  const auto args = process_arguments();
  return parse_deeplink_args(std::span<const std::string>(args));
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  auto content = platform::read_file("/proc/self/cmdline");
  if (!content) return args;
  // Each argument ends in a NUL byte; the first is the program.
  std::string_view rest = *content;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view arg = rest.substr(0, end);
    if (!first) args.emplace_back(arg);
    first = false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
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

  auto command = catalog::parse_deeplink_command(*bytes);
  if (!command || !is_usable_app_id(command->app_id)) return std::nullopt;
  return *command;
}

}  // namespace orvl::deeplink
