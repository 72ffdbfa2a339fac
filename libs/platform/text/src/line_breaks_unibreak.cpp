#include "line_breaks.hpp"

#include <linebreak.h>

#include <mutex>
#include <string>

#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform::text {
namespace {

// The line breaker ends the program (a failed assertion) on three kinds of input that any catalog text may
// hold: some ill-formed sequences, a regional indicator (half of a flag) after another character, whose
// class its pair table lacks, and U+FFFF, which its reader returns for the end of the text. The first of
// these bytes begins every regional indicator.
constexpr std::string_view kRegionalIndicatorLead = "\xF0\x9F\x87";
constexpr std::string_view kEndMarker = "\xEF\xBF\xBF";  // U+FFFF

bool needs_breakable_copy(std::string_view text) {
  return !is_valid_utf8(text) || text.find(kRegionalIndicatorLead) != std::string_view::npos ||
         text.find(kEndMarker) != std::string_view::npos;
}

// The paragraph as the line breaker may be given it: each byte of an ill-formed sequence becomes an "x"
// (a letter, the class U+FFFD resolves to), each regional indicator U+1D400, a letter of four bytes too,
// and U+FFFF (unassigned, so a letter to the rules) U+0800, a letter of three bytes; so every break
// position stays where it was and a flag's two halves still never part.
std::string breakable_copy(std::string_view text) {
  std::string copy(text);
  for (std::size_t i = 0; i < copy.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (!c.valid) {
      for (std::size_t k = 0; k < c.length; ++k) copy[i + k] = 'x';
    } else if (c.code_point >= 0x1F1E6 && c.code_point <= 0x1F1FF) {
      copy.replace(i, 4, "\xF0\x9D\x90\x80");
    } else if (c.code_point == 0xFFFF) {
      copy.replace(i, 3, "\xE0\xA0\x80");
    }
    i += c.length;
  }
  return copy;
}

}  // namespace

std::vector<bool> system_breaks_allowed_after(std::string_view paragraph) {
  static std::once_flag once;
  std::call_once(once, [] { init_linebreak(); });
  const std::string fixed = needs_breakable_copy(paragraph) ? breakable_copy(paragraph) : std::string();
  const std::string_view breakable = fixed.empty() ? paragraph : std::string_view(fixed);
  std::vector<char> brks(breakable.size());
  set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(breakable.data()), breakable.size(), nullptr, brks.data());
  std::vector<bool> out(paragraph.size());
  for (std::size_t i = 0; i < brks.size(); ++i) out[i] = brks[i] == LINEBREAK_ALLOWBREAK;
  return out;
}

}  // namespace orvl::platform::text
