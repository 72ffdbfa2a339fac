#pragma once
// UTF-8 text as the installer needs it beyond the shared helpers: paths handed to Windows tools must be
// text, and display names are filtered by Unicode character classes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvl::installer {

// The code points of the text; ill-formed sequences are skipped.
std::vector<char32_t> code_points(std::string_view text);

// The path as UTF-8 text, none when it cannot be expressed as such.
[[nodiscard]] std::optional<std::string> path_text(const std::filesystem::path& path);

}  // namespace orvl::installer
