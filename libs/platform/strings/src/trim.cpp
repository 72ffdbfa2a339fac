/*
 * Trims Unicode white space by decoding UTF-8 characters from each end, and trims listed bytes
 * with plain byte searches. Both return views narrowed from the input, so no text is copied.
 */
#include "orvl/platform/strings/trim.hpp"

#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char c = decode_utf8(text, 0);
    if (!c.valid || !is_white_space(c.code_point)) break;
    text.remove_prefix(c.length);
  }
  while (!text.empty()) {
    // The back end needs utf8_char_start to find where the last character begins; in " \xA0" the
    // last byte is a stray continuation, which decodes as invalid and stops the trim.
    const std::size_t start = utf8_char_start(text, text.size() - 1);
    const Utf8Char c = decode_utf8(text, start);
    if (!c.valid || !is_white_space(c.code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim_bytes(std::string_view text, std::string_view bytes) {
  const std::size_t first = text.find_first_not_of(bytes);
  // When every byte is in the set, the result is an empty view at the end of the text, so it still
  // points into it.
  if (first == std::string_view::npos) return text.substr(text.size());
  // A byte outside the set exists here, so find_last_not_of cannot return npos.
  return text.substr(first, text.find_last_not_of(bytes) - first + 1);
}

}  // namespace orvl::platform
