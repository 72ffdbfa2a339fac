// A catalog's URLs and a server's redirect Location: "base\nlocation". Whatever the parser makes of them,
// a hop the rule lets through is one the client may fetch (https, or http to this machine only), never
// from https down to http, and the URL it hands on reads back as itself, so the URL that was checked is
// the URL that is fetched.

#include <string>

#include "fuzz_check.hpp"
#include "orvl/platform/net/http_client.hpp"
#include "url_parts.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto cut = input.find('\n');
  std::string_view base = cut == std::string_view::npos ? std::string_view("https://dl.orvl.dev/app/") : input.substr(0, cut);
  const std::string_view location = cut == std::string_view::npos ? input : input.substr(cut + 1);
  if (!platform::check_fetchable_url(base)) base = "https://dl.orvl.dev/app/";

  auto from = platform::parse_url(base, {});
  fuzz::require(from.has_value(), "a fetchable URL parses");
  auto next = platform::parse_url(location, from->full);
  if (!next) return 0;
  if (!platform::check_redirect(from->full, next->full)) return 0;

  fuzz::require(platform::check_fetchable_url(next->full).has_value(), "a followed hop is fetchable");
  fuzz::require(next->scheme == "https" || next->scheme == "http", "a followed hop is http or https");
  fuzz::require(!(from->scheme == "https" && next->scheme == "http"), "https never hands over to http");
  auto again = platform::parse_url(next->full, {});
  fuzz::require(again.has_value() && again->full == next->full, "the URL handed on reads back as itself",
                next->full);
  return 0;
}
