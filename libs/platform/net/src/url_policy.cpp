// Which URLs the client fetches. Catalog records and redirects are outside input: they decide where we
// connect, so every URL passes here before libcurl sees it.

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "orvl/platform/net/http_client.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "loopback_address.hpp"
#include "url_parts.hpp"

namespace orvl::platform {
namespace {

// Lets the unique_ptr in parse_url free the handle from curl_url() with curl_url_cleanup on every
// return path.
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Copies one part into a std::string and frees libcurl's copy; gives none when the part is absent
// or cannot be read, which callers turn into an empty string.
std::optional<std::string> get_part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// The host is taken by value so it can be lowered in place. "LocalHost" counts, "[::1]" is judged
// as IPv6 without its brackets, and anything else as dotted IPv4, so "myhost" fails inet_pton and
// is not loopback.
bool is_loopback_host(std::string host) {
  host = to_ascii_lower(host);
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return is_ipv6_loopback(host.substr(1, host.size() - 2));
  return is_ipv4_loopback(host);
}

}  // namespace

std::expected<UrlParts, std::string> parse_url(std::string_view url, std::string_view base) {
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u) return std::unexpected("out of memory");
  if (!base.empty()) {
    if (curl_url_set(u.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK)
      return std::unexpected("invalid URL \"" + std::string(base) + "\"");
  }
  // Outside input must not reach the parser with bytes it would pass on raw (NUL ends the C string early).
  if (url.find('\0') != std::string_view::npos) return std::unexpected("invalid URL");
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (rc != CURLUE_OK) return std::unexpected("invalid URL \"" + std::string(url) + "\": " + curl_url_strerror(rc));
  UrlParts parts;
  // Lowered so the checks can compare it with "https" and "http" exactly; a missing scheme or host
  // becomes "" and is refused by check_parts.
  parts.scheme = to_ascii_lower(get_part(u.get(), CURLUPART_SCHEME).value_or(""));
  parts.host = get_part(u.get(), CURLUPART_HOST).value_or("");
  parts.full = get_part(u.get(), CURLUPART_URL).value_or("");
  return parts;
}

// `original` only appears in the messages. https needs a host, http passes only for a loopback
// host, and every other scheme is refused.
std::expected<void, std::string> check_parts(const UrlParts& parts, std::string_view original) {
  if (parts.scheme == "https") {
    if (parts.host.empty()) return std::unexpected("URL has no host: \"" + std::string(original) + "\"");
    return {};
  }
  if (parts.scheme == "http") {
    if (is_loopback_host(parts.host)) return {};
    return std::unexpected("plain http is refused for \"" + std::string(original) + "\" (https required)");
  }
  return std::unexpected("scheme \"" + parts.scheme + "\" is refused for \"" + std::string(original) +
                         "\" (https required)");
}

std::expected<void, std::string> check_fetchable_url(std::string_view url) {
  auto parts = parse_url(url, {});
  if (!parts) return std::unexpected(parts.error());
  return check_parts(*parts, url);
}

// A hop may leave https only for https, while http to https is allowed; the target then meets the
// same rules as a first URL.
std::expected<void, std::string> check_redirect(std::string_view from, std::string_view to) {
  auto a = parse_url(from, {});
  if (!a) return std::unexpected(a.error());
  auto b = parse_url(to, {});
  if (!b) return std::unexpected(b.error());
  if (a->scheme == "https" && b->scheme != "https")
    return std::unexpected("redirect from https to \"" + std::string(to) + "\" is refused");
  return check_parts(*b, to);
}

}  // namespace orvl::platform
