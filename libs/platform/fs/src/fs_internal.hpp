#pragma once
// What both systems' halves of the file library share.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "orvl/platform/file_faults.hpp"

namespace orvl::platform::detail {

// "<path>: <what the errno means>", the path as UTF-8 text.
std::string describe_errno(const std::filesystem::path& path, int error);
// "<path>: <why>".
std::string describe(const std::filesystem::path& path, const std::string& why);

// The file name for a temporary file beside `path` that no other writer uses.
std::filesystem::path temporary_beside(const std::filesystem::path& path, unsigned long process_id);

// The size of the regular file at `path` (its last component not followed) when the current user owns it;
// none for anything else or when it cannot be looked at.
std::optional<std::uintmax_t> owned_regular_file_size(const std::filesystem::path& path);

// Renames `from` to `to` only while nothing is at `to`; false when refused or failed.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace orvl::platform::detail
