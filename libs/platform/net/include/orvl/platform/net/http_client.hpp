#pragma once
// HTTP GET for the worker thread, over libcurl (OpenSSL beneath it on Linux, Schannel on Windows).
//
// Only https URLs are fetched, with certificates checked against the system's root store; plain http is
// accepted only for loopback hosts (local catalogs and tests). Redirects are followed here rather than by
// libcurl so that every hop passes the same URL rule and an https page can never hand us over to http.
// No signals are used (the client runs on a worker thread).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvl::platform {

// Size of the pieces a body is handed out in. libcurl delivers whatever the socket had; the client gathers
// those bits into full pieces so that progress reports come out the same on every connection.
inline constexpr std::size_t kHttpChunkSize = 16384;

struct HttpOptions {
  // Limit on the whole request, redirects and body included; zero means none.
  std::chrono::milliseconds total_timeout{0};
  // Longest wait for the whole header block of each response (connection included) and then for the next
  // byte of the body; zero means none. Header lines do not restart the wait: only a complete block does.
  // The wait counts only while the caller is inside the client, so a slow consumer never looks like a
  // stalled server.
  std::chrono::milliseconds stall_timeout{0};
  // A response arriving slower than `min_speed_bytes` per second, headers and body alike, measured over
  // each `min_speed_window` of time spent inside the client, fails: a server dripping a byte every few
  // seconds never trips the stall limit but would hold the transfer for ever. A zero window means no floor.
  std::uint64_t min_speed_bytes = 0;
  std::chrono::milliseconds min_speed_window{0};
  // Redirect hops followed before giving up.
  int max_redirects = 10;
  // Empty: the system's root store, which is all the product uses. Tests hand in a PEM file with their
  // own certificate authority instead.
  std::filesystem::path ca_bundle;
};

// Whether `url` may be fetched at all: https to any host, http to loopback hosts only, nothing else.
[[nodiscard]] std::expected<void, std::string> check_fetchable_url(std::string_view url);
// Whether a redirect from `from` to `to` (both absolute) may be followed: `to` must be fetchable, and an
// https page never sends us to plain http.
[[nodiscard]] std::expected<void, std::string> check_redirect(std::string_view from, std::string_view to);

class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  // Status code of the final response (after redirects).
  long status() const;
  // The value of a header of the final response, name compared without regard to case; the last one wins.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  // The URL that answered, after redirects.
  const std::string& url() const;

  // Fills `buffer` completely unless the body ends first; returns the byte count, 0 once the body has ended.
  // A transport error, a body cut short of its announced length, or a time-out is an error.
  [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

  struct Transfer;

 private:
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  friend std::expected<HttpResponse, std::string> http_get(std::string_view, const HttpOptions&);
  std::unique_ptr<Transfer> transfer_;
};

// Sends the GET and waits for the final response's status and headers. Refused URLs, transport and TLS
// failures, time-outs and a status of 400 or above are errors with a readable description.
[[nodiscard]] std::expected<HttpResponse, std::string> http_get(std::string_view url, const HttpOptions& options = {});

}  // namespace orvl::platform
