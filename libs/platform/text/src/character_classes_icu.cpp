/*
 * Treats a code point as a letter or digit when ICU calls it alphabetic or gives it a decimal,
 * letter or other number type.
 */
#include <unicode/uchar.h>

#include "orvl/platform/text/character_classes.hpp"

namespace orvl::platform::text {

bool is_letter_or_digit(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace orvl::platform::text
