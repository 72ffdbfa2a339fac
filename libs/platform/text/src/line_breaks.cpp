// The rules around marks, joiners and emoji that neither system breaker keeps: Wine's Uniscribe breaks
// before a combining mark after an ideograph or emoji and inside joined emoji, libunibreak splits an
// emoji from its skin tone, and neither parts two flags (libunibreak is handed regional indicators as
// letters, see line_breaks_unibreak.cpp). These only ever join what belongs together, or part flags.

#include <hb.h>

#include "line_breaks.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform::text {
namespace {

struct Char {
  char32_t cp;
  std::size_t last_byte;
};

std::vector<Char> characters(std::string_view text) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    const std::size_t len = c.valid ? c.length : 1;
    out.push_back({c.valid ? c.code_point : U'\uFFFD', i + len - 1});
    i += len;
  }
  return out;
}

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kZeroWidthSpace = 0x200B;

bool is_combining_mark(char32_t c) {
  if (c == kZeroWidthJoiner) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
  }
}

// The characters after which a mark stands alone rather than joining the character before it.
bool marks_do_not_join(char32_t c) {
  return c == 0x20 || c == kZeroWidthSpace || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_emoji_modifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
// Where the pictographs that take a skin tone live.
bool is_pictograph(char32_t c) {
  return ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF)) && !is_regional_indicator(c) &&
         !is_emoji_modifier(c);
}

}  // namespace

std::vector<bool> breaks_allowed_after(std::string_view paragraph) {
  std::vector<bool> out = system_breaks_allowed_after(paragraph);
  const std::vector<Char> chars = characters(paragraph);
  std::size_t base = 0;               // the character the marks since it attach to
  std::size_t indicators_in_run = 0;  // regional indicators since the last other character (marks skipped)
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
    const char32_t next = chars[i + 1].cp;
    const bool is_mark_on_base = i > 0 && is_combining_mark(chars[i].cp) && !marks_do_not_join(chars[base].cp);
    if (!is_mark_on_base) {
      base = i;
      indicators_in_run = is_regional_indicator(chars[i].cp) ? indicators_in_run + 1 : 0;
    }
    const char32_t before = chars[base].cp;
    std::vector<bool>::reference allowed = out[chars[i].last_byte];
    if (is_combining_mark(next) && !marks_do_not_join(before)) allowed = false;
    if (chars[i].cp == kZeroWidthJoiner) allowed = false;
    if (chars[i].cp == kZeroWidthSpace && next == 0x20) allowed = false;
    if (is_emoji_modifier(next) && is_pictograph(before)) allowed = false;
    if (is_regional_indicator(before) && is_regional_indicator(next)) allowed = indicators_in_run % 2 == 0;
  }
  return out;
}

}  // namespace orvl::platform::text
