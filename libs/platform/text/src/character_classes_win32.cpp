#include <windows.h>

#include "orvl/platform/text/character_classes.hpp"

namespace orvl::platform::text {

// A character beyond the first plane goes as its surrogate pair; its type is the one given for the first
// unit.
bool is_letter_or_digit(char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  wchar_t units[2];
  int count = 1;
  if (cp >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(cp);
  }
  WORD types[2] = {};
  if (!GetStringTypeW(CT_CTYPE1, units, count, types)) return false;
  return (types[0] & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace orvl::platform::text
