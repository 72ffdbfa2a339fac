#pragma once
// ASCII letter case, for names that are compared that way (HTTP header names, hex digests, family names,
// query values, Windows file names): only A-Z and a-z change; every other byte, UTF-8 included, is kept,
// whatever the C locale says.

#include <string>
#include <string_view>

namespace orvl::platform {

[[nodiscard]] constexpr char to_ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char to_ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] std::string to_ascii_lower(std::string_view text);
[[nodiscard]] std::string to_ascii_upper(std::string_view text);

// Whether the texts are equal once their ASCII letters are lower-cased.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace orvl::platform
