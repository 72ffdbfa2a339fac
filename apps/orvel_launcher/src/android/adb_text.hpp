#pragma once
// Reading what adb prints: bytes made into UTF-8 text, lines, words and trimming. adb and the phone's tools
// print whatever the device's locale and firmware give, so nothing here trusts the bytes to be well formed.

#include <string>
#include <string_view>
#include <vector>

namespace orvl::android {

// The bytes as UTF-8, every ill-formed sequence replaced by U+FFFD (one per maximal invalid subpart, as
// Unicode recommends), so the rest of the reading works on valid text.
std::string lossy_utf8(std::string_view bytes);

// Whether the code point counts as white space (the Unicode White_Space property).
bool is_white_space(char32_t c);

// `text` without white space at either end. Expects valid UTF-8 (see lossy_utf8).
std::string_view trim(std::string_view text);

// The lines of `text`, split at "\n" with one trailing "\r" removed from each; text after the last line
// feed is a line of its own when not empty.
std::vector<std::string_view> split_lines(std::string_view text);

// The words of `text`: runs of characters between runs of white space.
std::vector<std::string_view> split_words(std::string_view text);

// The byte offset at which each code point of `text` starts; an ill-formed sequence counts as one code
// point per maximal invalid subpart, as lossy_utf8 would replace it.
std::vector<std::size_t> code_point_starts(std::string_view text);

}  // namespace orvl::android
