#pragma once
// What both systems' halves of the file library share.

#include <filesystem>
#include <string>

#include "orvl/platform/file_faults.hpp"

namespace orvl::platform::detail {

// "<path>: <what the errno means>", the path as UTF-8 text.
std::string describe_errno(const std::filesystem::path& path, int error);
// "<path>: <why>".
std::string describe(const std::filesystem::path& path, const std::string& why);

// The file name for a temporary file beside `path` that no other writer uses.
std::filesystem::path temporary_beside(const std::filesystem::path& path, unsigned long process_id);

}  // namespace orvl::platform::detail
