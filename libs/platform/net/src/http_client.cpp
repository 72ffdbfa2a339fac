// HTTP GET over libcurl's multi interface, driven from the caller's thread: the caller pulls the body in
// full pieces, and we own the wait, so the whole-request limit and the stall limit are exact and need no
// signals or helper threads.

#include "orvl/platform/net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "orvl/platform/net/http_headers.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/system_text.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "server_check.hpp"
#include "url_parts.hpp"

namespace orvl::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Proxies from the environment stay usable for the internet, but a loopback address means this machine.
// Setting the list replaces the environment's own no_proxy, so that one is carried over.
std::string no_proxy_hosts() {
  std::string hosts = "localhost,127.0.0.0/8,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    // (the process's own environment, the one libcurl reads the proxy variables from on every system)
    if (auto env = env_var(name); env && !env->empty()) {
      hosts += ',';
      hosts += *env;
      break;
    }
  }
  return hosts;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Around a header's name and value: the spaces and tabs HTTP allows there, and the line's own end.
constexpr std::string_view kHeaderBlank = " \t\r\n";

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

long ms_count(std::chrono::milliseconds ms) { return static_cast<long>(ms.count()); }

}  // namespace

struct HttpResponse::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool attached = false;
  char errbuf[CURL_ERROR_SIZE] = {};

  HttpOptions options;
  std::string url;  // the URL of the current hop
  int redirects = 0;
  Clock::time_point deadline = Clock::time_point::max();
  Clock::time_point last_activity;
  // When the current hop's request went out: its whole header block must arrive within the stall limit
  // from here, so a server dripping one header line at a time cannot keep the request alive.
  Clock::time_point hop_started;
  bool header_bytes_seen = false;

  // The speed floor: time spent inside the client and bytes received (headers and body) since the current
  // window began, and the moment up to which that time has been counted.
  Clock::duration window_elapsed{};
  std::uint64_t window_bytes = 0;
  Clock::time_point counted_until;

  // The current response's header block.
  std::vector<std::pair<std::string, std::string>> headers;
  long status = 0;
  bool headers_done = false;
  bool redirecting = false;  // the current response is a redirect we follow: its body is dropped

  bool done = false;
  CURLcode result = CURLE_OK;
  // Why the system's own check of the server refused it (on_connected), when it did.
  std::string refusal;

  // Body bytes received but not yet handed out. libcurl is paused while a full piece waits here, so this
  // never holds much more than two pieces.
  std::vector<std::uint8_t> pending;
  std::size_t pending_off = 0;
  bool paused = false;

  // While read() waits, the caller's buffer: bytes go straight there and only the rest to `pending`.
  std::uint8_t* direct = nullptr;
  std::size_t direct_room = 0;

  ~Transfer() {
    if (attached) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  std::size_t pending_size() const { return pending.size() - pending_off; }

  std::string curl_error() const {
    if (!refusal.empty()) return refusal;
    if (errbuf[0] != '\0') return errbuf;
    return curl_easy_strerror(result);
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    // A header line is not activity for the stall limit: only the end of the block is (below).
    t->window_bytes += n;
    t->header_bytes_seen = true;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      t->headers.clear();
      t->headers_done = false;
      t->redirecting = false;
      return n;
    }
    if (trim_bytes(line, kHeaderBlank).empty()) {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      // An interim response, or a proxy's answer to CONNECT (which leaves the code at 0): the server's own
      // answer follows through the tunnel.
      if (code < 200) return n;
      t->status = code;
      t->headers_done = true;
      t->last_activity = Clock::now();
      t->redirecting = is_followed_redirect(code) && t->find_header("location").has_value();
      return n;
    }
    if (auto header = parse_header_line(line)) t->headers.emplace_back(header->first, header->second);
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    t->last_activity = Clock::now();
    if (t->redirecting) return n;
    t->window_bytes += n;
    auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    std::size_t rest = n;
    if (t->pending_size() == 0 && t->direct_room > 0) {
      const std::size_t take = std::min(rest, t->direct_room);
      std::memcpy(t->direct, bytes, take);
      t->direct += take;
      t->direct_room -= take;
      bytes += take;
      rest -= take;
    } else if (t->pending_size() >= kHttpChunkSize) {
      // Nothing of this delivery is taken; libcurl hands it over again once unpaused.
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (rest > 0) {
      if (t->pending_off > 0 && t->pending_off == t->pending.size()) {
        t->pending.clear();
        t->pending_off = 0;
      }
      t->pending.insert(t->pending.end(), bytes, bytes + rest);
    }
    return n;
  }

  // Once connected (TLS included), before the request goes out: where no CA file of our own was given,
  // the system checks the server too.
  static int on_connected(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    if (!t->options.ca_bundle.empty()) return CURL_PREREQFUNC_OK;
    auto parts = parse_url(t->url, {});
    if (!parts) {
      t->refusal = parts.error();
      return CURL_PREREQFUNC_ABORT;
    }
    if (auto ok = check_server_certificate(t->easy, parts->host); !ok) {
      t->refusal = ok.error();
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }

  std::optional<std::string> find_header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
      if (equals_ignoring_ascii_case(it->first, name)) return it->second;
    return std::nullopt;
  }

  std::expected<void, std::string> start_hop() {
    headers.clear();
    status = 0;
    headers_done = redirecting = done = paused = header_bytes_seen = false;
    refusal.clear();
    hop_started = Clock::now();
    result = CURLE_OK;
    pending.clear();
    pending_off = 0;
    errbuf[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (options.total_timeout.count() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::unexpected(timeout_text());
      // libcurl's own limit as a backstop; ours below fires first with the clearer text.
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms_count(left) + 1000);
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return std::unexpected("could not start the request");
    attached = true;
    return {};
  }

  std::string timeout_text() const {
    return "the request timed out after " + std::to_string(options.total_timeout.count()) + " ms";
  }
  std::string stall_text() const {
    return "no data received for " + std::to_string(options.stall_timeout.count()) + " ms";
  }
  std::string header_stall_text() const {
    return "the response headers took longer than " + std::to_string(options.stall_timeout.count()) + " ms";
  }
  std::string slow_text() const {
    return "the transfer was slower than " + std::to_string(options.min_speed_bytes) + " bytes/s for " +
           std::to_string(options.min_speed_window.count()) + " ms";
  }

  // Counts the time since the last call into the current window and judges each full window.
  std::expected<void, std::string> check_speed(Clock::time_point now) {
    if (options.min_speed_window.count() <= 0) return {};
    window_elapsed += now - counted_until;
    counted_until = now;
    if (window_elapsed < options.min_speed_window) return {};
    const double seconds = std::chrono::duration<double>(window_elapsed).count();
    if (static_cast<double>(window_bytes) < static_cast<double>(options.min_speed_bytes) * seconds)
      return std::unexpected(slow_text());
    window_elapsed = {};
    window_bytes = 0;
    return {};
  }

  // Lets libcurl move the transfer on, then waits for the socket, never past either limit.
  // `for_body`: the caller waits for body bytes, else for the header block.
  std::expected<void, std::string> pump(bool for_body) {
    const std::uint8_t* direct_at_entry = direct;
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return std::unexpected("libcurl failed");
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        done = true;
        result = msg->data.result;
      }
    }
    const auto now = Clock::now();
    // Judged even when bytes came in: a server that drips one byte per wake-up must not pass, in the
    // header block as much as in the body.
    if (!done) {
      if (auto ok = check_speed(now); !ok) return ok;
    }
    if (done || (for_body ? pending_size() > 0 || direct != direct_at_entry : headers_done)) return {};
    auto wait = std::chrono::milliseconds(1000);
    if (options.total_timeout.count() > 0) {
      if (now >= deadline) return std::unexpected(timeout_text());
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    if (options.stall_timeout.count() > 0) {
      const auto stall_at = (for_body ? last_activity : hop_started) + options.stall_timeout;
      if (now >= stall_at) {
        if (!for_body && header_bytes_seen) return std::unexpected(header_stall_text());
        return std::unexpected(stall_text());
      }
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(stall_at - now));
    }
    if (options.min_speed_window.count() > 0)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(options.min_speed_window - window_elapsed));
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    return {};
  }
};

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

long HttpResponse::status() const { return transfer_->status; }
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  return transfer_->find_header(name);
}
const std::string& HttpResponse::url() const { return transfer_->url; }

std::expected<std::size_t, std::string> HttpResponse::read(std::span<std::uint8_t> buffer) {
  Transfer& t = *transfer_;
  // Time spent by the caller between reads is not the server's stall, nor part of its speed.
  t.last_activity = Clock::now();
  t.counted_until = t.last_activity;
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::size_t take = std::min(buffer.size() - filled, t.pending_size());
    if (take > 0) {
      std::memcpy(buffer.data() + filled, t.pending.data() + t.pending_off, take);
      t.pending_off += take;
      filled += take;
      continue;
    }
    if (t.done) {
      if (t.result != CURLE_OK) return std::unexpected(t.curl_error());
      break;
    }
    t.direct = buffer.data() + filled;
    t.direct_room = buffer.size() - filled;
    std::expected<void, std::string> r;
    if (t.paused) {
      // Unpausing may deliver the held-back bytes at once, through on_body.
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    } else {
      r = t.pump(true);
    }
    filled = buffer.size() - t.direct_room;
    t.direct = nullptr;
    t.direct_room = 0;
    if (!r) return std::unexpected(r.error());
  }
  return filled;
}

std::expected<HttpResponse, std::string> http_get(std::string_view url, const HttpOptions& options) {
  if (auto ok = check_fetchable_url(url); !ok) return std::unexpected(ok.error());
  global_init();

  auto t = std::make_unique<HttpResponse::Transfer>();
  t->options = options;
  t->url = std::string(url);
  const auto start = Clock::now();
  t->last_activity = start;
  t->counted_until = start;
  if (options.total_timeout.count() > 0) t->deadline = start + options.total_timeout;
  t->multi = curl_multi_init();
  t->easy = curl_easy_init();
  if (!t->multi || !t->easy) return std::unexpected("could not set up libcurl");

  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string no_proxy = no_proxy_hosts();
  curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
  // The proxy's "200 Connection established" is not the server's answer: keep it out of the headers.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &HttpResponse::Transfer::on_connected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
  // Larger socket reads than the pieces we hand out: fewer system calls on fast links.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024);
  if (!options.ca_bundle.empty()) {
    // libcurl takes file names in UTF-8 on every system (its Windows build widens them itself); a path's
    // native string is UTF-16 there.
    const std::u8string ca_bundle = options.ca_bundle.u8string();
    curl_easy_setopt(e, CURLOPT_CAINFO, reinterpret_cast<const char*>(ca_bundle.c_str()));
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (options.stall_timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms_count(options.stall_timeout));
  } else if (options.total_timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms_count(options.total_timeout));
  }

  if (auto ok = t->start_hop(); !ok) return std::unexpected(ok.error());
  for (;;) {
    while (!t->headers_done && !t->done) {
      if (auto r = t->pump(false); !r) return std::unexpected(r.error());
    }
    if (!t->headers_done) {
      // Finished without a final header block: a transport failure, or (rarely) an empty answer.
      if (t->result != CURLE_OK) return std::unexpected(t->curl_error());
      return std::unexpected("the server sent no response");
    }
    if (!t->redirecting) break;

    auto location = t->find_header("location").value_or("");
    auto next = parse_url(location, t->url);
    if (!next) return std::unexpected("bad redirect: " + next.error());
    if (auto ok = check_redirect(t->url, next->full); !ok) return std::unexpected(ok.error());
    if (++t->redirects > options.max_redirects)
      return std::unexpected("more than " + std::to_string(options.max_redirects) + " redirects");
    curl_multi_remove_handle(t->multi, t->easy);
    t->attached = false;
    t->url = next->full;
    if (auto ok = t->start_hop(); !ok) return std::unexpected(ok.error());
  }
  if (t->status >= 400) return std::unexpected("the server answered HTTP " + std::to_string(t->status));
  return HttpResponse(std::move(t));
}

}  // namespace orvl::platform
