#pragma once
// orvl:// links from the command line, and the hand-off file through which a second process passes its
// link to the launcher that is already running.
//
// A link names the app whose setup wizard should open and, in its query, whether the phone build is meant:
//   orvl://install/<app id>?target=apk      (also "download/<app id>", or the bare id; "platform" = "target")
// The app id is used as it stands (no percent-decoding) and must be exactly one path component, since it
// later names the app's folder.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.hpp"

namespace orvl::deeplink {

// The scheme prefix, compared byte for byte.
inline constexpr std::string_view kScheme = "orvl://";

// The longest app id a link may carry: the longest name one folder entry can have.
inline constexpr std::size_t kMaxAppIdBytes = 255;

// The hand-off file is refused above this size: a real command is well under a kilobyte.
inline constexpr std::size_t kMaxHandOffBytes = 64 * 1024;

// Whether a link's id can name an app: one path component of a length a folder entry can have (it later
// names the app's folder and media files). A link with any other id is still a link, and is ignored.
bool is_usable_app_id(std::string_view id);

// The command one argument asks for, or none when it is not a link (an orvl:// argument with an empty id).
// The id is not checked here: see is_usable_app_id. Arguments that are not valid UTF-8 are not links.
[[nodiscard]] std::optional<DeepLinkCommand> parse_deeplink_arg(std::string_view arg);

// The command of the first argument that is a link; later arguments are not looked at.
[[nodiscard]] std::optional<DeepLinkCommand> parse_deeplink_args(std::span<const std::string> args);

// The same over this process's own arguments (after the program name).
[[nodiscard]] std::optional<DeepLinkCommand> parse_deeplink_args();

// Writes the command to "deeplink_ipc.json" in the base folder (created when missing). The file is
// written under a temporary name and renamed into place, so a reader never sees half of it; a newer
// hand-off replaces an older one that was not taken yet.
[[nodiscard]] std::expected<void, std::string> write_deeplink_ipc(const DeepLinkCommand& command);

// The command a hand-off file's bytes hold, or none when they are not a command or name an unusable app id
// (one a link could not carry).
std::optional<DeepLinkCommand> read_hand_off(std::string_view bytes);

// Takes the hand-off file when there is one: it is first renamed to a name of this process's own (so a
// newer hand-off written meanwhile is left for the next poll), then read and deleted. Only a regular file
// owned by this user and at most kMaxHandOffBytes long is read, without following a link and without
// blocking on a special file; anything else at that name is left alone and yields nothing. Content that is
// not a command, or names an unusable app id, is deleted and yields nothing. When the bytes cannot be read
// the file is put back for the next poll, unless a newer one has arrived.
[[nodiscard]] std::optional<DeepLinkCommand> take_deeplink_ipc();

}  // namespace orvl::deeplink
