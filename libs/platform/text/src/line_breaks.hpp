#pragma once
// Line-break opportunities (UAX #14) of one paragraph: the system's line breaker, libunibreak
// (line_breaks_unibreak.cpp) or Uniscribe on Windows (line_breaks_win32.cpp), CMake picks the file; then
// the rules that keep a character sequence whole which both get wrong (line_breaks.cpp).

#include <string_view>
#include <vector>

namespace orvl::platform::text {

// One entry per byte of `paragraph`: true when a line may break after that byte, which is only ever the last
// byte of a character. Bytes of invalid UTF-8 count as characters of their own (U+FFFD each).
std::vector<bool> breaks_allowed_after(std::string_view paragraph);

// The same, from the system's breaker alone.
std::vector<bool> system_breaks_allowed_after(std::string_view paragraph);

}  // namespace orvl::platform::text
