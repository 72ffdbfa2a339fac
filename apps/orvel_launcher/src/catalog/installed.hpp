#pragma once
// installed.json: the record that marks a desktop app as installed.

#include <expected>
#include <optional>
#include <string>

#include "catalog/app_id.hpp"
#include "common/records.hpp"

namespace orvl::catalog {

// The app's metadata when its installed.json reads as a valid record whose executable_name is one path
// component naming something that exists in the app folder; none otherwise (not installed). Keeps no cache:
// a change on disk shows at the next call. The record's app_id is not compared with the id asked for.
[[nodiscard]] std::optional<InstalledMetadata> load_installed_metadata(const AppId& app_id);

// Creates the app folder (and the base folder above it) and replaces installed.json atomically with the
// pretty form of `metadata`. The error is the file system's.
[[nodiscard]]
std::expected<void, std::string> save_installed_metadata(const AppId& app_id, const InstalledMetadata& metadata);

}  // namespace orvl::catalog
