// The shared text helpers: what UTF-8 is read as, letter case, trimming.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform {
namespace {

const std::string R(kReplacementUtf8);

// Each input as a whole: is it UTF-8, what does the lossy reading make of it, and where do its characters
// begin. The replacements follow the maximal-subpart rule, so "cut short" and "never valid" differ.
TEST(Utf8, Table) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::string lossy;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {"empty", "", true, "", {}},
      {"ascii with NUL", std::string("a\0b", 3), true, std::string("a\0b", 3), {0, 1, 2}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x93\xB1", true,
       "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x93\xB1", {0, 2, 5}},
      {"highest scalar U+10FFFF", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", {0}},
      {"last before surrogates U+D7FF", "\xED\x9F\xBF", true, "\xED\x9F\xBF", {0}},
      {"overlong two-byte '/'", "\xC0\xAF", false, R + R, {0, 1}},
      {"overlong three-byte", "\xE0\x80\xAF", false, R + R + R, {0, 1, 2}},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false, R + R + R + R, {0, 1, 2, 3}},
      {"surrogate U+D800", "\xED\xA0\x80", false, R + R + R, {0, 1, 2}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, R + R + R + R, {0, 1, 2, 3}},
      {"lead byte F5", "\xF5\x80", false, R + R, {0, 1}},
      {"cut short at the end", "a\xF0\x9F\x93", false, "a" + R, {0, 1}},
      {"cut short before ASCII", "\xE2\x80x", false, R + "x", {0, 2}},
      {"cut short before a lead byte", "\xE2\xC3\xA9", false, R + "\xC3\xA9", {0, 1}},
      {"stray continuation bytes", "\x80\xBFz", false, R + R + "z", {0, 1, 2}},
      {"FF and FE", "x\xFF\xFEy", false, "x" + R + R + "y", {0, 1, 2, 3}},
      // The Unicode standard's example of maximal subparts.
      {"maximal subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
       "a" + R + R + R + "b" + R + "c" + R + R + "d", {0, 1, 4, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    const std::string lossy = lossy_utf8(c.bytes);
    EXPECT_EQ(lossy, c.lossy);
    EXPECT_TRUE(is_valid_utf8(lossy));
    EXPECT_EQ(utf8_char_starts(c.bytes), c.starts);
    // Every byte maps back to the start of the character holding it.
    for (std::size_t i = 0, k = 0; i < c.bytes.size(); ++i) {
      if (k + 1 < c.starts.size() && c.starts[k + 1] <= i) ++k;
      EXPECT_EQ(utf8_char_start(c.bytes, i), c.starts[k]) << "byte " << i;
    }
    EXPECT_EQ(utf8_char_start(c.bytes, c.bytes.size()), c.bytes.size());
  }
}

TEST(Utf8, DecodedValues) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xC2\x80", U'\u0080', 2, true},
      {"\xE0\xA0\x80", U'\u0800', 3, true},
      {"\xEF\xBF\xBD", U'\uFFFD', 3, true},  // a real U+FFFD is valid text
      {"\xF0\x90\x80\x80", U'\U00010000', 4, true},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"\xE0\x9F\xBF", U'\uFFFD', 1, false},  // would be an overlong U+07FF
      {"\xF0\x9F\x93", U'\uFFFD', 3, false},
  };
  for (const Case& c : cases) {
    const Utf8Char got = decode_utf8(c.bytes, 0);
    EXPECT_EQ(got.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(got.length, c.length) << c.bytes;
    EXPECT_EQ(got.valid, c.valid) << c.bytes;
  }
}

// Every scalar value written and read back, and the two kinds of value that are not characters.
TEST(Utf8, AppendRoundTripsEveryScalarValue) {
  std::string out;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    out.clear();
    append_utf8(out, cp);
    const Utf8Char back = decode_utf8(out, 0);
    ASSERT_TRUE(back.valid && back.code_point == cp && back.length == out.size()) << std::hex << static_cast<std::uint32_t>(cp);
  }
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    out.clear();
    append_utf8(out, bad);
    EXPECT_EQ(out, R) << std::hex << static_cast<std::uint32_t>(bad);
  }
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  struct Case {
    const char *a, *b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"ABCDEF0123", "abcdef0123", true},
      {"", "", true},
      {"apk", "apks", false},
      {"@[`{", "`{@[", false},                  // the neighbours of A-Z and a-z are not letters
      {"\xC3\x89", "\xC3\xA9", false},          // É and é: not ASCII
      {"stra\xC3\x9F" "e", "STRASSE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_EQ(to_ascii_lower("Pixel 9 PRO \xC3\x89@[Z"), "pixel 9 pro \xC3\x89@[z");
  EXPECT_EQ(to_ascii_upper("Pixel 9 pro \xC3\xA9`{a"), "PIXEL 9 PRO \xC3\xA9`{A");
}

TEST(Trim, WhiteSpaceAndBytes) {
  struct Case {
    std::string in, white_space_trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n x y \n", "x y"},
      {"\xC2\xA0\xE3\x80\x80" "1\xE2\x80\xA8\xC2\x85", "1"},        // NBSP, ideographic space, LS, NEL
      {"\xE2\x80\x8B" "1\xE2\x80\x8B", "\xE2\x80\x8B" "1\xE2\x80\x8B"},  // zero-width space is not white
      {"   ", ""},
      {" \xFF ", "\xFF"},                                            // bad bytes stop the trim
      {" \xA0", "\xA0"},                                             // a stray continuation, not NBSP
      {"x \xE2\x80", "x \xE2\x80"},                                  // a cut-off sequence is no space
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.white_space_trimmed) << c.in;

  EXPECT_EQ(trim_char("\"\"orvl://x\"", '"'), "orvl://x");
  EXPECT_EQ(trim_char("////", '/'), "");
  EXPECT_EQ(trim_bytes(" \tvalue\r\n", " \t\r\n"), "value");
  EXPECT_EQ(trim_bytes("a b", " "), "a b");
}

}  // namespace
}  // namespace orvl::platform
