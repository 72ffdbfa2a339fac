#pragma once
// URL parsing shared by the URL rule and the redirect follower (libcurl's URL parser underneath).

#include <expected>
#include <string>
#include <string_view>

namespace orvl::platform {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as libcurl normalises it; IPv6 in brackets
  std::string full;    // the whole URL, normalised
};

// `url` resolved against `base` when `base` is not empty (a redirect's Location may be relative).
std::expected<UrlParts, std::string> parse_url(std::string_view url, std::string_view base);
std::expected<void, std::string> check_parts(const UrlParts& parts, std::string_view original);

}  // namespace orvl::platform
