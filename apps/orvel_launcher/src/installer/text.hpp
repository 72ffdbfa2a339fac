#pragma once
// UTF-8 text as the installer needs it: paths handed to Windows tools must be text, arguments and tool
// output are read leniently, and display names are filtered by Unicode character classes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::installer {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_utf8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The code points of well-formed text; ill-formed sequences are skipped.
std::vector<char32_t> code_points(std::string_view text);
void append_utf8(std::string& out, char32_t cp);

// The path as UTF-8 text, none when it cannot be expressed as such.
std::optional<std::string> path_text(const std::filesystem::path& path);

// Unicode White_Space characters trimmed at both ends.
std::string_view trim_white_space(std::string_view text);
// Every `c` at both ends removed.
std::string_view trim_char(std::string_view text, char c);

// Lower-cases the ASCII letters and nothing else.
std::string ascii_lower(std::string_view text);

}  // namespace orvl::installer
