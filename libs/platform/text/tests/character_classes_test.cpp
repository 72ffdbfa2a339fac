// Letters and digits as the system classes them; the table holds what both systems' classes agree on. They
// part on fractions (ICU's other numbers take in U+00BD, one half; Windows' digits do not) and beyond the
// first plane: Windows gives a surrogate no character type, so a letter there (U+20000, a CJK ideograph) is
// none to it.

#include <gtest/gtest.h>

#include "orvl/platform/text/character_classes.hpp"

using orvl::platform::text::is_letter_or_digit;

TEST(CharacterClasses, LettersAndDigitsOfEveryScript) {
  struct Case {
    char32_t cp;
    bool letter_or_digit;
  } const cases[] = {
      {U'a', true},
      {U'Z', true},
      {U'0', true},
      {U'9', true},
      {U'\u00E9', true},  // é
      {U'\u00DF', true},  // ß
      {U'\u0416', true},  // Cyrillic Zhe
      {U'\u05D0', true},  // Hebrew alef
      {U'\u0627', true},  // Arabic alef
      {U'\u0663', true},  // Arabic-Indic digit three
      {U'\u0915', true},  // Devanagari ka
      {U'\u0E01', true},  // Thai ko kai
      {U'\u3042', true},  // Hiragana a
      {U'\u30AB', true},  // Katakana ka
      {U'\u4E2D', true},  // CJK ideograph
      {U'\uAC00', true},  // Hangul syllable
      {U'\uFF21', true},  // fullwidth A
      {U' ', false},
      {U'-', false},
      {U'_', false},
      {U'.', false},
      {U'/', false},
      {U'\\', false},
      {U':', false},
      {U'*', false},
      {U'?', false},
      {U'"', false},
      {U'<', false},
      {U'|', false},
      {U'\t', false},
      {U'\0', false},
      {U'\u216B', true},            // Roman numeral twelve
      {U'\u00B2', true},            // superscript two
      {U'\u00AA', true},            // feminine ordinal indicator
      {U'\u0301', false},           // combining acute accent
      {U'\u00A0', false},           // no-break space
      {U'\u00A9', false},           // ©
      {U'\u2014', false},           // em dash
      {U'\u20AC', false},           // euro sign
      {U'\u200B', false},           // zero-width space
      {U'\u202E', false},           // right-to-left override
      {U'\u3000', false},           // ideographic space
      {U'\uFFFD', false},           // replacement character
      {U'\U0001F600', false},       // emoji
      {char32_t{0xD800}, false},    // a lone surrogate
      {char32_t{0x110000}, false},  // beyond Unicode
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_letter_or_digit(c.cp), c.letter_or_digit) << "U+" << std::hex << static_cast<unsigned>(c.cp);
}
