#pragma once
// installed.json: the record that marks a desktop app as installed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "orvl/platform/fs.hpp"

#include "catalog/app_id.hpp"
#include "common/records.hpp"

namespace orvl::catalog {

// The app's metadata when its installed.json reads as a valid record whose executable_name is one path
// component naming something that exists in the app folder; none otherwise (not installed). Keeps no cache:
// a change on disk shows at the next call. The record's app_id is not compared with the id asked for.
[[nodiscard]] std::optional<InstalledMetadata> load_installed_metadata(const AppId& app_id);

// What one read of an app's installed.json found, so that reading the same unchanged file again can skip
// the read and the parse: the screens ask for every card in every frame.
struct InstalledFileMemo {
  std::optional<platform::FileStamp> stamp;  // the file that was read, when its stamp can tell later changes
  std::optional<InstalledMetadata> record;   // what it read as, before the executable test
  // The paths of the last call and the base folder they were made under: making them costs more than the
  // look at the disk they are for.
  std::filesystem::path::string_type base;
  std::filesystem::path file;
  std::filesystem::path executable;  // the record's executable in the app folder; empty without a usable record
};

// The same answer as load_installed_metadata for the app under the base folder `base` (base_dir()), at
// the same moment: the executable test is made on every call, and the file is read again unless its stamp
// is the memo's (a settled stamp, see platform::stamp_is_settled). A reused record is still refused where
// a test's fault rule refuses opening the file.
[[nodiscard]] std::optional<InstalledMetadata> load_installed_metadata_under(const std::filesystem::path& base,
                                                                             const AppId& app_id,
                                                                             InstalledFileMemo& memo);

// Creates the app folder (and the base folder above it) and replaces installed.json atomically with the
// pretty form of `metadata`. The error is the file system's.
[[nodiscard]]
std::expected<void, std::string> save_installed_metadata(const AppId& app_id, const InstalledMetadata& metadata);

}  // namespace orvl::catalog
