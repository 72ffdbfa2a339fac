#pragma once
// Trimming both ends of a text. The results are views into the text given.

#include <string_view>

namespace orvl::platform {

// Whether the code point has the Unicode White_Space property (tabs, line ends, spaces of every width,
// no-break spaces, the line and paragraph separators; not the zero-width space).
[[nodiscard]] bool is_white_space(char32_t code_point);

// The text without White_Space characters at either end. Ill-formed UTF-8 is not white space: the trim
// stops at it.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// The text without any of the bytes in `bytes` at either end.
[[nodiscard]] std::string_view trim_bytes(std::string_view text, std::string_view bytes);

// The text without `c` at either end.
[[nodiscard]] inline std::string_view trim_char(std::string_view text, char c) {
  return trim_bytes(text, std::string_view(&c, 1));
}

}  // namespace orvl::platform
