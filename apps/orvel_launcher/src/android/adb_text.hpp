#pragma once
// Reading what adb prints: lines and words. adb and the phone's tools print whatever the device's locale and
// firmware give, so the output is first made valid with platform::lossy_utf8 and trimmed with
// platform::trim_white_space (orvl/platform/strings).

#include <string_view>
#include <vector>

namespace orvl::android {

// The lines of `text`, split at "\n" with one trailing "\r" removed from each; text after the last line
// feed is a line of its own when not empty.
std::vector<std::string_view> split_lines(std::string_view text);

// The words of `text`: runs of characters between runs of white space.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace orvl::android
