#pragma once
// Windows only: UTF-8 and the system's UTF-16 strings, for the Win32 halves of the platform layer.

#include <string>
#include <string_view>

namespace orvl::platform {

// Ill-formed UTF-8 becomes U+FFFD.
[[nodiscard]] std::wstring wide_from_utf8(std::string_view text);
// A lone surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_from_wide(std::wstring_view text);

}  // namespace orvl::platform
