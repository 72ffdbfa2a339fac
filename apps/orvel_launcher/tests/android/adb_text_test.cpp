// Text handling of what adb prints: replacement of bad bytes, lines and white space.

#include "android/adb_text.hpp"

#include <gtest/gtest.h>

#include <random>

#include "android/device_parse.hpp"
#include "android/frames.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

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
  for (const auto& c : cases) EXPECT_EQ(platform::lossy_utf8(c.in), c.out);
}

// The example of the Unicode standard's "U+FFFD substitution of maximal subparts" (Table 3-8).
TEST(LossyUtf8, MaximalSubpartsExample) {
  EXPECT_EQ(platform::lossy_utf8("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
            "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d");
}

// Well-formedness by the table of well-formed byte sequences, written independently of the decoder.
bool well_formed(const std::string& s) {
  auto in = [](unsigned char b, int lo, int hi) { return b >= lo && b <= hi; };
  for (std::size_t i = 0; i < s.size();) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(k < s.size() ? s[k] : 0); };
    unsigned char c = b(i);
    std::size_t n = 0;
    if (c <= 0x7F) n = 1;
    else if (in(c, 0xC2, 0xDF) && in(b(i + 1), 0x80, 0xBF)) n = 2;
    else if (c == 0xE0 && in(b(i + 1), 0xA0, 0xBF) && in(b(i + 2), 0x80, 0xBF)) n = 3;
    else if ((in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) && in(b(i + 1), 0x80, 0xBF) && in(b(i + 2), 0x80, 0xBF)) n = 3;
    else if (c == 0xED && in(b(i + 1), 0x80, 0x9F) && in(b(i + 2), 0x80, 0xBF)) n = 3;
    else if (c == 0xF0 && in(b(i + 1), 0x90, 0xBF) && in(b(i + 2), 0x80, 0xBF) && in(b(i + 3), 0x80, 0xBF)) n = 4;
    else if (in(c, 0xF1, 0xF3) && in(b(i + 1), 0x80, 0xBF) && in(b(i + 2), 0x80, 0xBF) && in(b(i + 3), 0x80, 0xBF)) n = 4;
    else if (c == 0xF4 && in(b(i + 1), 0x80, 0x8F) && in(b(i + 2), 0x80, 0xBF) && in(b(i + 3), 0x80, 0xBF)) n = 4;
    if (n == 0 || i + n > s.size()) return false;
    i += n;
  }
  return true;
}

// Random bytes (biased towards UTF-8 lead and continuation bytes and the separators the parsers look at)
// through everything that reads adb's output: the text is always well formed, valid text passes unchanged,
// and no input trips the parsers.
TEST(AdbOutputText, RandomBytes) {
  std::mt19937 rng(20261216);
  const std::string alphabet = "\n\r\t :_+-0123456789levlstausmodicepwrTRUE*\x80\xBF\xC2\xE0\xE2\xED\xF0\xF4\xFF\xA0\x85";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(rng() % 200, '\0');
    for (char& c : bytes) c = rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    std::string text = platform::lossy_utf8(bytes);
    ASSERT_TRUE(well_formed(text));
    ASSERT_EQ(platform::lossy_utf8(text), text);
    if (well_formed(bytes)) {
      ASSERT_EQ(text, bytes);
    }
    // Trimmed text begins with its first word and ends with its last.
    std::string_view t = platform::trim_white_space(text);
    auto words = split_words(t);
    ASSERT_EQ(t.empty(), words.empty());
    if (!t.empty()) {
      ASSERT_EQ(words.front().data(), t.data());
      ASSERT_EQ(words.back().data() + words.back().size(), t.data() + t.size());
    }
    for (const AndroidDevice& d : parse_device_list(text)) {
      ASSERT_FALSE(d.serial.empty());
      ASSERT_FALSE(d.state.empty());
      ASSERT_TRUE(well_formed(short_serial(d.serial)));
    }
    if (auto battery = parse_battery(text)) {
      ASSERT_LE(battery->level, 100);
    }
  }
}

TEST(Trim, UnicodeWhiteSpaceBothEnds) {
  EXPECT_EQ(platform::trim_white_space(" \t\r\n x y \n"), "x y");
  // NBSP, ideographic space, line separator
  EXPECT_EQ(platform::trim_white_space("\xC2\xA0\xE3\x80\x80" "1\xE2\x80\xA8"), "1");
  // zero-width space is not white space
  EXPECT_EQ(platform::trim_white_space("\xE2\x80\x8B" "1"), "\xE2\x80\x8B" "1");
  EXPECT_EQ(platform::trim_white_space("   "), "");
  EXPECT_EQ(platform::trim_white_space(""), "");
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
