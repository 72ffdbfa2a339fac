#pragma once
// Reading UTF-8 from bytes that may not be UTF-8: program arguments, environment values, file names, what
// tools print, downloaded JSON and the catalog's texts.
//
// Well formed means RFC 3629: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
// An ill-formed sequence is read as its maximal subpart (the Unicode standard's "U+FFFD substitution of
// maximal subparts", section 3.9): the longest start of a well-formed sequence there, or its first byte
// alone. A byte that is not a continuation byte (10xxxxxx) therefore always begins a character.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::platform {

// U+FFFD REPLACEMENT CHARACTER, and its UTF-8 bytes.
inline constexpr char32_t kReplacementCharacter = U'\uFFFD';
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// One character read from UTF-8 bytes.
struct Utf8Char {
  char32_t code_point = 0;  // the character; U+FFFD when the bytes are ill-formed
  std::size_t length = 0;   // bytes read: the whole sequence, or the maximal invalid subpart (at least 1)
  bool valid = false;       // whether the bytes were a well-formed sequence
};

// The character that begins at `text[at]`; `at` must be inside the text.
[[nodiscard]] Utf8Char decode_utf8(std::string_view text, std::size_t at);

// Whether all of the bytes are well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes with every maximal invalid subpart replaced by one U+FFFD; well-formed text comes back unchanged.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point; a surrogate or a value above U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The byte offset at which the character holding byte `offset` begins, reading from the front as
// decode_utf8 does (offset itself when it begins a character). At the end of the text, the end.
[[nodiscard]] std::size_t utf8_char_start(std::string_view text, std::size_t offset);

// The byte offset at which each character of the text begins, in order.
[[nodiscard]] std::vector<std::size_t> utf8_char_starts(std::string_view text);

}  // namespace orvl::platform
