#pragma once
// The JSON forms of the records: readers for whole inputs, writers that cannot fail.
//
// Readers take a record as an object (known keys once each, unknown keys skipped) or as an array of its
// values in field order; the error text names the missing or repeated key, the position and record length
// of a short array, and the line and column of a syntax error. Writers give the pretty form (two-space
// indent, every optional field written, null when absent; no final line feed) or the compact form.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.hpp"

namespace orvl::catalog {

template <class T>
using ReadResult = std::expected<T, std::string>;

[[nodiscard]] ReadResult<DatabaseCache> parse_database_cache(std::string_view bytes);
[[nodiscard]] ReadResult<std::vector<AppRecord>> parse_app_record_list(std::string_view bytes);
[[nodiscard]] ReadResult<InstalledMetadata> parse_installed_metadata(std::string_view bytes);
[[nodiscard]] ReadResult<DeepLinkCommand> parse_deeplink_command(std::string_view bytes);
// Single records as whole documents (the catalog code reads them inside the carriers above).
[[nodiscard]] ReadResult<AppRecord> parse_app_record(std::string_view bytes);
[[nodiscard]] ReadResult<PlatformArtifact> parse_platform_artifact(std::string_view bytes);
[[nodiscard]] ReadResult<DeepLinkTarget> parse_deeplink_target(std::string_view bytes);

// The field position of a key (declaration order), none for a key whose value is skipped.
[[nodiscard]] std::optional<std::size_t> app_record_field(std::string_view key);
[[nodiscard]] std::optional<std::size_t> platform_artifact_field(std::string_view key);

// Pretty form.
std::string write_database_cache(const DatabaseCache& cache);
std::string write_installed_metadata(const InstalledMetadata& metadata);
// Compact form: {"app_id":"...","target":"WindowsExe"}.
std::string write_deeplink_command(const DeepLinkCommand& command);

// "WindowsExe" or "AndroidApk".
const char* deeplink_target_name(DeepLinkTarget target);

}  // namespace orvl::catalog
