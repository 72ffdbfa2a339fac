#include "catalog/database.hpp"

#include <algorithm>
#include <string_view>

#include "catalog/endpoints.hpp"
#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace {

bool is_reserved(const AppRecord& r) { return r.id == kLauncherAppId || r.id == kHiddenAppId; }
bool is_hidden(const AppRecord& r) { return r.id == kHiddenAppId; }

std::string host_url(std::string_view path) { return std::string(kDownloadHost) + std::string(path); }

// A stored record takes the built-in record's values where it has none.
void fill_gaps(AppRecord& stored, const AppRecord& builtin) {
  if (!stored.workspace_crate) stored.workspace_crate = builtin.workspace_crate;
  if (!stored.logo_url) stored.logo_url = builtin.logo_url;
  if (!stored.thumbnail_url) stored.thumbnail_url = builtin.thumbnail_url;
  if (stored.category == default_category()) stored.category = builtin.category;
}

}  // namespace

std::vector<AppRecord> default_catalog() {
  AppRecord r;
  r.id = "dev.orvl.mirel";
  r.name = "ORVL Mirels";
  r.category = "Productivity \u00b7 E2EE";
  r.description =
      "Local-first Markdown and plain-text scratchpad with zero-knowledge E2E encrypted sync across desktop and "
      "Android.";
  r.latest_version = "0.3.0";
  r.release_date = "2026-10-25";
  r.logo_url = host_url("/assets/orvl-mirel-logo.png");
  r.thumbnail_url = host_url("/assets/orvl-mirel-thumb.png");
  r.changelog =
      "\u2022 TARSEL v3 spring physics and 3-layer elevation\n"
      "\u2022 Dual-route LAN + Cloudflare Worker relay sync\n"
      "\u2022 6-digit pairing codes with X25519 + ChaCha20-Poly1305";
  r.workspace_crate = "orvel_mirel";
  // The digests stay absent until the release files exist on the download host: a made-up digest would
  // fail every download of them, and a present digest is always checked.
  r.windows = PlatformArtifact{host_url("/orvl-mirel-0.3.0.exe"), "0.3.0", 18750000, std::nullopt, std::nullopt};
  r.android =
      PlatformArtifact{host_url("/orvl-mirel-0.3.0.apk"), "0.3.0", 8830000, std::nullopt, "dev.orvl.mirel"};
  return {std::move(r)};
}

namespace {

// The database file's bytes, up to the size cap.
std::expected<std::string, std::string> read_database_file(const std::filesystem::path& path) {
  return platform::read_file(path, kMaxCatalogBytes);
}

// Writes `text` unless `current` (the file's bytes, when known) already equals it. A text above the read
// cap is not written: the next load would refuse it and put the built-in record in its place, so the
// offline catalog would be lost rather than merely old. (The pretty form of a catalog body under the cap
// can be well above it.)
std::expected<void, std::string> write_database_if_changed(const std::string& text,
                                                           const std::expected<std::string, std::string>& current) {
  if (current && *current == text) return {};
  if (text.size() > kMaxCatalogBytes)
    return std::unexpected("the catalog takes " + std::to_string(text.size()) + " bytes, more than the " +
                           std::to_string(kMaxCatalogBytes) + " bytes a database may have");
  const std::filesystem::path path = database_path();
  if (path.has_parent_path()) {
    if (auto ok = create_program_dirs(path.parent_path()); !ok) return std::unexpected(ok.error());
  }
  return platform::write_file_atomic(path, text);
}

}  // namespace

std::expected<void, std::string> save_catalog_database(const DatabaseCache& cache) {
  return write_database_if_changed(write_database_cache(cache), read_database_file(database_path()));
}

DatabaseCache load_catalog_database() {
  // Another user's base folder is refused for launching and installing; its catalog is theirs to plant
  // too, so it is neither read nor rewritten.
  if (database_path().parent_path() == base_dir() && !check_base_dir_owner())
    return DatabaseCache{0, default_catalog()};
  const auto bytes = read_database_file(database_path());
  auto parsed = bytes ? parse_database_cache(*bytes) : ReadResult<DatabaseCache>(std::unexpected(bytes.error()));
  if (!parsed) {
    DatabaseCache fallback{0, default_catalog()};
    (void)write_database_if_changed(write_database_cache(fallback), bytes);
    return fallback;
  }
  DatabaseCache db = std::move(*parsed);
  drop_reserved_records(db.apps);
  const std::vector<AppRecord> builtin = default_catalog();
  for (AppRecord& stored : db.apps) {
    auto match = std::ranges::find_if(builtin, [&](const AppRecord& b) { return b.id == stored.id; });
    if (match != builtin.end()) fill_gaps(stored, *match);
  }
  (void)write_database_if_changed(write_database_cache(db), bytes);
  return db;
}

void drop_reserved_records(std::vector<AppRecord>& records) { std::erase_if(records, is_reserved); }
void drop_hidden_records(std::vector<AppRecord>& records) { std::erase_if(records, is_hidden); }

}  // namespace orvl::catalog
