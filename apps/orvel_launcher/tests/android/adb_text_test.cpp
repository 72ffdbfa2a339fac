// Text handling of what adb prints: replacement of bad bytes, lines and white space.

#include "android/adb_text.hpp"

#include <gtest/gtest.h>

namespace orvl::android {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(LossyUtf8, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x80\xA6\xF0\x9F\x93\xB1", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x93\xB1"},
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"\xC0\xAF", kFffd + kFffd},                // overlong forms are two bad bytes
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},    // a UTF-16 surrogate is not text
      {"\xE2\x80", kFffd},                        // cut short at the end: one replacement
      {"\xE2\x80" "x", kFffd + "x"},              // cut short mid-text keeps what follows
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out);
}

TEST(Trim, UnicodeWhiteSpaceBothEnds) {
  EXPECT_EQ(trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(trim("\xC2\xA0\xE3\x80\x80" "1\xE2\x80\xA8"), "1");  // NBSP, ideographic space, line separator
  EXPECT_EQ(trim("\xE2\x80\x8B" "1"), "\xE2\x80\x8B" "1");       // zero-width space is not white space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
}

TEST(SplitLines, LineFeedsAndCarriageReturns) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("a\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(split_lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\r\r\n"), (V{"a\r"}));  // only one "\r" belongs to the line end
  EXPECT_EQ(split_lines("a\rb"), (V{"a\rb"}));    // a lone "\r" does not end a line
}

}  // namespace
}  // namespace orvl::android
