#pragma once
// The program's text is UTF-8; the system's is not always. These helpers are the only crossings between
// the two: file names, environment values and the command line come in and go out through them, on every
// system. (On Windows a path built from a std::string reads the bytes in the ANSI code page and mangles
// any name outside ASCII; a user name with an accent in %LOCALAPPDATA% is enough.)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::platform {

// The path named by UTF-8 text. Where the system's names are bytes they are taken as they are, UTF-8 or
// not; where they are UTF-16, each ill-formed sequence becomes U+FFFD, since it has no exact form there.
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text: its bytes where the system's names are bytes; where they are UTF-16, a lone
// surrogate (which no UTF-8 text can hold) becomes U+FFFD.
[[nodiscard]] std::string utf8_from_path(const std::filesystem::path& path);

// The environment variable's value as UTF-8 text; set but empty is "" (set), unset is none. On Windows
// the process's own environment block is read (GetEnvironmentVariableW), so what SetEnvironmentVariableW
// set is seen at once, whatever the C runtime's copy holds.
[[nodiscard]] std::optional<std::string> env_var(const char* name);

// This process's arguments after the program name, as UTF-8 text (an empty argument included); empty when
// they cannot be read. On Windows they are split from the wide command line by the system's own rules.
[[nodiscard]] std::vector<std::string> command_line_arguments();

}  // namespace orvl::platform
