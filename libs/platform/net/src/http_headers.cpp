#include "orvl/platform/net/http_headers.hpp"

#include "orvl/platform/strings/trim.hpp"

namespace orvl::platform {
namespace {

// Around a header's name and value: the spaces and tabs HTTP allows there, and the line's own end.
constexpr std::string_view kHeaderBlank = " \t\r\n";

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> parse_header_line(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{trim_bytes(line.substr(0, colon), kHeaderBlank), trim_bytes(line.substr(colon + 1), kHeaderBlank)};
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  if (n == 0) return std::nullopt;
  return n;
}

}  // namespace orvl::platform
