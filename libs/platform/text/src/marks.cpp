/*
 * Decides whether a code point joins the character before it: first a fixed list of joiner,
 * variation-selector, skin-tone and tag ranges, then HarfBuzz's Unicode general category for any
 * of the three mark kinds.
 */
#include "marks.hpp"

#include <hb.h>

namespace orvl::platform::text {

bool attaches_to_previous(char32_t c) {
  if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
      (c >= 0xE0020 && c <= 0xE007F))
    return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
  }
}

}  // namespace orvl::platform::text
