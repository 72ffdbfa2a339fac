#pragma once
// installed.json: the record that marks a desktop app as installed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/records.hpp"

namespace orvl::catalog {

// The app's metadata when its installed.json reads as a valid record whose executable_name is one path
// component naming something that exists in the app folder; none otherwise (not installed). Keeps no cache:
// a change on disk shows at the next call. The record's app_id is not compared with the id asked for.
[[nodiscard]] std::optional<InstalledMetadata> load_installed_metadata(std::string_view app_id);

// Creates the app folder (and the base folder above it) and replaces installed.json atomically with the
// pretty form of `metadata`. Fails, writing nothing, for an id that is not one path component; otherwise
// the error is the file system's.
[[nodiscard]]
std::expected<void, std::string> save_installed_metadata(std::string_view app_id, const InstalledMetadata& metadata);

}  // namespace orvl::catalog
