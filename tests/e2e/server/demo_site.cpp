/*
 * Maps request paths to the demo site's files and turns the catalog template into the catalog the
 * server sends. render_catalog reads the template again on every call and replaces "{origin}" in
 * every string. It then fills the placeholder digest and size in each record's "windows" and
 * "android" objects, using the file that resolve_site_file finds for the artifact's url. The
 * origin has to be replaced first, because fill_artifact strips it from the url to get the request
 * path.
 */
#include "demo_site.hpp"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "orvl/platform/fs.hpp"
#include "orvl/platform/sha256.hpp"

namespace orvl::demo {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kOriginMark = "{origin}";

// Splits on '/' and rejects any empty, "." or ".." part. Letting start reach size() makes a
// trailing slash yield one last empty part: "files/" gives "files" and then "", so it fails.
bool safe_relative(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

void replace_origin(json& value, std::string_view origin) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (std::size_t at = text.find(kOriginMark); at != std::string::npos; at = text.find(kOriginMark, at)) {
      text.replace(at, kOriginMark.size(), origin);
      // Skips past the inserted origin, so the search never rescans text it just wrote.
      at += origin.size();
    }
    value = text;
  } else if (value.is_structured()) {
    for (auto& item : value) replace_origin(item, origin);
  }
}

std::expected<std::string, std::string> file_digest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + file.string());
  platform::Sha256 digest;
  std::vector<char> buffer(1 << 16);
  // The gcount test keeps the last short block, which is read even though the read fails at end of
  // file.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  return platform::to_hex(digest.finish());
}

std::expected<void, std::string> fill_artifact(const DemoSite& site, std::string_view origin, json& artifact) {
  if (!artifact.is_object()) return {};
  // Only the exact placeholder strings are filled. A digest or number written in the catalog stays
  // as it is, and a missing key reads as null.
  const bool wants_digest = artifact.value("sha256", json()) == "{sha256}";
  const bool wants_size = artifact.value("size_bytes", json()) == "{size}";
  if (!wants_digest && !wants_size) return {};
  const std::string url = artifact.value("url", std::string());
  if (!url.starts_with(origin)) return std::unexpected("artifact " + url + " is not on this server");
  const auto file = resolve_site_file(site, std::string_view(url).substr(origin.size()));
  if (!file) return std::unexpected("artifact " + url + " names no file of the site");
  if (wants_digest) {
    auto digest = file_digest(*file);
    if (!digest) return std::unexpected(digest.error());
    artifact["sha256"] = *digest;
  }
  if (wants_size) {
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    if (ec) return std::unexpected("cannot size " + file->string());
    artifact["size_bytes"] = static_cast<std::uint64_t>(size);
  }
  return {};
}

}  // namespace

std::optional<fs::path> resolve_site_file(const DemoSite& site, std::string_view request_path) {
  // Extra files are matched before any path check, so they skip both safe_relative and the roots.
  if (auto it = site.extra_files.find(std::string(request_path)); it != site.extra_files.end()) return it->second;
  if (!request_path.starts_with('/')) return std::nullopt;
  const std::string_view relative = request_path.substr(1);
  if (!safe_relative(relative)) return std::nullopt;
  // The roots are tried in order and the first regular file wins. A filesystem error counts as no
  // file.
  for (const fs::path& root : site.roots) {
    fs::path file = root / fs::path(std::string(relative));
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

std::expected<json, std::string> render_catalog(const DemoSite& site, std::string_view origin) {
  auto text = platform::read_file(site.catalog_template);
  if (!text) return std::unexpected("cannot read the catalog: " + text.error());
  // Parsing without exceptions turns bad JSON into a discarded value. That value is not an array,
  // so it is reported as one.
  json catalog = json::parse(*text, nullptr, false);
  if (!catalog.is_array()) return std::unexpected(site.catalog_template.string() + " is not a JSON array");
  replace_origin(catalog, origin);
  for (auto& record : catalog) {
    if (!record.is_object()) continue;
    for (const char* platform_key : {"windows", "android"}) {
      if (!record.contains(platform_key)) continue;
      if (auto filled = fill_artifact(site, origin, record[platform_key]); !filled) return std::unexpected(filled.error());
    }
  }
  return catalog;
}

std::string database_for(const json& catalog) {
  json database;
  // Set first so that ordered_json writes "updated_at" ahead of "apps".
  database["updated_at"] = 0;
  database["apps"] = catalog;
  return database.dump(2);
}

}  // namespace orvl::demo
