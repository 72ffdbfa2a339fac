#pragma once
// The two readings of a server's header block that the launcher makes itself: a header line split into
// its name and value, and "Content-Length" as a size. Both see whatever a server sends.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace orvl::platform {

// "Name: value" with the spaces and tabs around either part (and the line's own end) dropped; none for a
// line without a colon. The status line and the empty line that ends the block are the caller's to tell.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> parse_header_line(std::string_view line);

// "Content-Length" as a size: digits with an optional leading "+", fitting 64 bits, not 0.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace orvl::platform
