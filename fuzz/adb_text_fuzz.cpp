// What adb and the phone print, in whatever bytes the device's locale and firmware give, through the text
// helpers every adb reader starts from: the lossy conversion gives valid UTF-8 and keeps the number of
// characters; lines, words and trimming never reach past the text or keep what they are meant to cut.

#include "android/adb_text.hpp"
#include "fuzz_check.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

using namespace orvl;

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::string text = platform::lossy_utf8(bytes);
  fuzz::require(platform::is_valid_utf8(text), "the lossy conversion gives valid UTF-8");
  fuzz::require(platform::lossy_utf8(text) == text, "valid text comes back unchanged");

  const auto starts = platform::utf8_char_starts(bytes);
  fuzz::require(starts.size() == platform::utf8_char_starts(text).size(),
                "replacing ill-formed bytes keeps the number of characters");
  for (std::size_t i = 0; i < starts.size(); ++i) {
    fuzz::require(starts[i] < size, "a character starts inside the input");
    fuzz::require(i == 0 ? starts[i] == 0 : starts[i] > starts[i - 1], "character starts rise from 0");
    fuzz::require(platform::utf8_char_start(bytes, starts[i]) == starts[i], "a start is its own start");
  }

  const std::string_view trimmed = platform::trim_white_space(text);
  fuzz::require(inside(trimmed, text), "trimming stays inside the text");
  fuzz::require(platform::trim_white_space(trimmed) == trimmed, "trimming twice changes nothing");

  for (std::string_view line : android::split_lines(text)) {
    fuzz::require(inside(line, text), "a line stays inside the text");
    fuzz::require(line.find('\n') == std::string_view::npos, "a line holds no line feed");
  }
  for (std::string_view word : android::split_words(text)) {
    fuzz::require(inside(word, text), "a word stays inside the text");
    fuzz::require(!word.empty() && platform::trim_white_space(word) == word,
                  "a word is not empty and has no white space at its ends");
  }
  return 0;
}
