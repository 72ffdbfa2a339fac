/*
 * Splits adb's captured text into lines and words, as views into the input. The input must outlive
 * the views. Lines lose one trailing "\r" each. Words are found by decoding UTF-8, so multi-byte
 * white space also separates them.
 */
#include "android/adb_text.hpp"

#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::android {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Empty text gives no lines, and "a\n" gives just "a", since the loop stops once start reaches
  // the end. "a\n\nb" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const platform::Utf8Char c = platform::decode_utf8(text, i);
    // A byte that does not decode counts as not white space, so it stays inside a word.
    const bool space = c.valid && platform::is_white_space(c.code_point);
    if (space && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = i;
    }
    // The index advances by the decoded length, so a word never ends inside a character.
    i += c.length;
  }
  // A word running to the end of the text has no white space after it to close it here.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

}  // namespace orvl::android
