#pragma once
// The demo site behind the demo catalog server: which file a request path names, and the catalog as served,
// with the server's own origin and every artifact's digest and size filled in from the files themselves, so
// the site can be edited or rebuilt without anyone recomputing a digest by hand.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvl::demo {

struct DemoSite {
  std::filesystem::path catalog_template;                    // the catalog with "{origin}", "{sha256}", "{size}"
  std::vector<std::filesystem::path> roots;                  // files served by their path below one of them
  std::map<std::string, std::filesystem::path> extra_files;  // request path -> file outside the root (built programs)
};

// The file a request path names: an extra file by exact path, else a regular file below the first root that has one. A path
// holding "..", a backslash, a NUL or an empty component names nothing, so a request never leaves the site.
std::optional<std::filesystem::path> resolve_site_file(const DemoSite& site, std::string_view request_path);

// The catalog as served from `origin` ("http://127.0.0.1:<port>"): every string's "{origin}" replaced; in
// each record's "windows" and "android" artifact a "sha256" of "{sha256}" and a "size_bytes" of "{size}"
// replaced by the digest and size of the file its url names. An artifact naming a file the site lacks is an
// error, so a broken site shows at once instead of as a failed install.
std::expected<nlohmann::ordered_json, std::string> render_catalog(const DemoSite& site, std::string_view origin);

// The local database the launcher would have written after syncing this catalog ("updated_at" 0), for
// profiles that should start with the demo apps before the first sync answers.
std::string database_for(const nlohmann::ordered_json& catalog);

}  // namespace orvl::demo
