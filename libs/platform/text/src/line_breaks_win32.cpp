#include "line_breaks.hpp"

#include <windows.h>
#include <usp10.h>

#include <cstdint>

#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform::text {

std::vector<bool> system_breaks_allowed_after(std::string_view paragraph) {
  std::vector<bool> out(paragraph.size());
  // The paragraph as UTF-16, and for each UTF-16 unit the last byte of the character it belongs to.
  std::vector<wchar_t> units;
  std::vector<std::size_t> last_byte;
  units.reserve(paragraph.size());
  last_byte.reserve(paragraph.size());
  for (std::size_t i = 0; i < paragraph.size();) {
    const Utf8Char c = decode_utf8(paragraph, i);
    const std::size_t len = c.valid ? c.length : 1;
    const char32_t cp = c.valid ? c.code_point : U'\uFFFD';
    if (cp >= 0x10000) {
      units.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      last_byte.insert(last_byte.end(), 2, i + len - 1);
    } else {
      units.push_back(static_cast<wchar_t>(cp));
      last_byte.push_back(i + len - 1);
    }
    i += len;
  }
  if (units.empty()) return out;
  const int count = static_cast<int>(units.size());

  // Uniscribe wants the script analysis of the text; the paragraph goes to the breaker whole, so that the
  // rules see the characters on both sides of every change of script.
  std::vector<SCRIPT_ITEM> items(units.size() + 1);
  int item_count = 0;
  SCRIPT_ANALYSIS analysis{};
  if (ScriptItemize(units.data(), count, count, nullptr, nullptr, items.data(), &item_count) == S_OK && item_count > 0)
    analysis = items[0].a;
  std::vector<SCRIPT_LOGATTR> attrs(units.size());
  if (ScriptBreak(units.data(), count, &analysis, attrs.data()) != S_OK) return out;
  // fSoftBreak marks a break before a unit, so after the last byte of the character before it.
  for (std::size_t u = 1; u < attrs.size(); ++u)
    if (attrs[u].fSoftBreak) out[last_byte[u - 1]] = true;
  return out;
}

}  // namespace orvl::platform::text
