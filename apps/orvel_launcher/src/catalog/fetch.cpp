/*
 * Fetches the catalog with one HTTP GET, reads the body in chunks under a size cap, parses it into
 * records and drops hidden ones. sync_catalog_snapshot takes the launcher's own release out of
 * that list and saves the rest as the local database, or answers from that database when the fetch
 * fails. send_catalog_snapshot wraps any snapshot maker so that a throwing maker still yields a
 * Catalog message.
 */
#include "catalog/fetch.hpp"

#include <algorithm>
#include <chrono>

#include "catalog/database.hpp"
#include "catalog/records_json.hpp"

namespace orvl::catalog {
namespace {

std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // Clamps a clock set before the epoch to zero instead of wrapping a negative count into a huge
  // unsigned value.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

}  // namespace

std::expected<std::vector<AppRecord>, std::string> fetch_catalog(std::string_view url, const NetLimits& limits) {
  platform::HttpOptions http;
  http.total_timeout = limits.catalog_timeout;
  http.ca_bundle = limits.ca_bundle;
  auto response = platform::http_get(url, http);
  if (!response) return std::unexpected("Network error: " + response.error());
  if (response->status() != 200) return std::unexpected("Server returned HTTP " + std::to_string(response->status()));

  std::string body;
  std::vector<std::uint8_t> piece(platform::kHttpChunkSize);
  for (;;) {
    auto n = response->read(piece);
    if (!n) return std::unexpected("Invalid JSON response: " + n.error());
    if (*n == 0) break;
    // Checked before appending, so the body never grows past kMaxCatalogBytes: a response one byte
    // over fails rather than being cut short.
    if (body.size() + *n > kMaxCatalogBytes) return std::unexpected("Invalid JSON response: response too large");
    body.append(reinterpret_cast<const char*>(piece.data()), *n);
  }
  auto records = parse_app_record_list(body);
  if (!records) return std::unexpected("Invalid JSON response: " + records.error());
  drop_hidden_records(*records);
  return std::move(*records);
}

CatalogSnapshot sync_catalog_snapshot(std::string_view url, const NetLimits& limits) {
  auto fetched = fetch_catalog(url, limits);
  if (!fetched) return CatalogSnapshot{load_catalog_database().apps, std::nullopt, false};

  std::vector<AppRecord> apps = std::move(*fetched);
  std::optional<AppRecord> launcher_release;
  // Only the first record with the launcher's id is taken out; any later one with that id stays in
  // the app list.
  auto first = std::ranges::find_if(apps, [](const AppRecord& r) { return r.id == kLauncherAppId; });
  if (first != apps.end()) {
    launcher_release = std::move(*first);
    apps.erase(first);
  }
  (void)save_catalog_database(DatabaseCache{unix_seconds_now(), apps});
  return CatalogSnapshot{std::move(apps), std::move(launcher_release), true};
}

void send_catalog_snapshot(const MessageSender& messages, const std::function<CatalogSnapshot()>& make) {
  CatalogSnapshot snapshot;
  try {
    snapshot = make();
  } catch (...) {
    try {
      snapshot = CatalogSnapshot{load_catalog_database().apps, std::nullopt, false};
    } catch (...) {
      snapshot = CatalogSnapshot{default_catalog(), std::nullopt, false};
    }
  }
  messages.send(msg::Catalog{std::move(snapshot)});
}

void sync_catalog(std::string_view url, const MessageSender& messages, const NetLimits& limits) {
  send_catalog_snapshot(messages, [&] { return sync_catalog_snapshot(url, limits); });
}

}  // namespace orvl::catalog
