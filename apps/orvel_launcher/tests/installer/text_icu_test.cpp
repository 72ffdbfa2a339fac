// The shortcut names' rules where the character classes are ICU's (Linux).

#include <gtest/gtest.h>

#include "installer/windows_registration.hpp"

namespace orvl::installer {
namespace {

// ICU counts every kind of number as a digit, fractions too. The Win32 character types (GetStringTypeW)
// have no class for a number that is neither a decimal digit nor letter-like, so there a fraction is
// dropped from the name like any other symbol: a name keeps to what its system calls letters and digits.
TEST(ShortcutName, KeepsFractionsWhereTheClassesCountThemAsNumbers) {
  EXPECT_EQ(sanitize_shortcut_name("Mirel \u00BD \u00BE"), "Mirel \u00BD \u00BE");
}

}  // namespace
}  // namespace orvl::installer
