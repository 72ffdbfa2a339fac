// Text rules the installer applies to names, paths and tool output.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/registration.hpp"
#include "installer/text.hpp"
#include "installer/windows_registration.hpp"
#include "installer/workspace.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::installer {
namespace {

TEST(ShortcutName, KeepsLettersDigitsSpacesHyphensUnderscores) {
  struct Case {
    const char* name;
    const char* sanitized;
  };
  const Case cases[] = {
      {"ORVL Mirels", "ORVL Mirels"},
      {"a/b\\c:d.e", "abcde"},
      {"Orvel: Mirel v2.0 (beta)", "Orvel Mirel v20 beta"},
      {"it's", "its"},
      {"Ünïcödé Ωμέγα 東京 ١٢٣ Ⅻ", "Ünïcödé Ωμέγα 東京 ١٢٣ Ⅻ"},  // letters, digits and letter-like numbers stay
      {"tab\there\nnew", "tabherenew"},
      {"émoji 🚀 ok", "émoji  ok"},
      {"x\xff\xfey", "xy"},  // ill-formed bytes are not characters
      {"snake_case-name", "snake_case-name"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_shortcut_name(c.name), c.sanitized) << c.name;
}

TEST(ShortcutName, FileNameIsTrimmedAndMayBeBare) {
  EXPECT_EQ(shortcut_file_name("ORVL Mirels"), "ORVL Mirels.lnk");
  EXPECT_EQ(shortcut_file_name("  (Mirel)  "), "Mirel.lnk");
  EXPECT_EQ(shortcut_file_name("../.."), ".lnk");
  EXPECT_EQ(shortcut_file_name(""), ".lnk");
}

// Another app must not take over (and with its uninstall remove) the launcher's or Mirel's shortcuts, and a
// name of dropped characters alone must not make a file called ".lnk".
TEST(ShortcutName, AppNamesThatWouldClashOrVanishFallBackToTheId) {
  struct Case {
    const char* id;
    const char* name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"dev.orvl.launcher", "ORVL Launcher", "ORVL Launcher.lnk"},
      {"dev.orvl.mirel", "ORVL Mirels", "ORVL Mirels.lnk"},
      {"dev.orvl.x", "ORVL Launcher", "dev.orvl.x.lnk"},
      {"dev.orvl.x", "orvl launcher", "dev.orvl.x.lnk"},  // Windows names ignore letter case
      {"dev.orvl.x", "  ORVL: Launcher  ", "dev.orvl.x.lnk"},
      {"dev.orvl.x", "Orvel Mirel", "dev.orvl.x.lnk"},
      {"dev.orvl.x", "../..", "dev.orvl.x.lnk"},
      {"dev.orvl.x", "", "dev.orvl.x.lnk"},
      {"...", "", std::nullopt},
      {"caf\xc3\xa9 app", "", "cafapp.lnk"},
      {"dev.orvl.x", "ORVL Launcher 2", "ORVL Launcher 2.lnk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_shortcut_file_name(c.id, c.name), c.file) << c.id << " / " << c.name;
  }
}

TEST(Utf8, LossyAndChecks) {
  EXPECT_TRUE(platform::is_valid_utf8("plain ·…"));
  EXPECT_FALSE(platform::is_valid_utf8("\xc0\xaf"));          // overlong "/"
  EXPECT_FALSE(platform::is_valid_utf8("\xed\xa0\x80"));      // a surrogate
  EXPECT_FALSE(platform::is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_EQ(platform::lossy_utf8("a\xffz"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(platform::lossy_utf8("a\xe2\x82z"), "a\xEF\xBF\xBDz");  // a cut-off sequence is one replacement
  EXPECT_EQ(platform::trim_white_space("\t\xe3\x80\x80 x y \xc2\xa0\n"), "x y");
  EXPECT_EQ(platform::trim_white_space("   "), "");
}

TEST(CrateName, Grammar) {
  for (const char* ok : {"orvl_mirel", "a", "A-1_b", "_x", "9lives"}) EXPECT_TRUE(is_valid_crate_name(ok)) << ok;
  for (const char* bad : {"", "-x", "a b", "../x", "a/b", "a\\b", "x;rm", "--release", "é", "a.b", "a\n"})
    EXPECT_FALSE(is_valid_crate_name(bad)) << bad;
}

TEST(CargoStderr, LastLine) {
  struct Case {
    std::string err;
    const char* line;
  };
  const Case cases[] = {
      {"", "Cargo build failed"},
      {"error: could not compile `x`\n", "error: could not compile `x`"},
      {"warning: a\r\nerror: b\r\n", "error: b"},
      {"one\ntwo", "two"},
      {"only\n\n", ""},  // the last line is the empty one
      {"bad \xff byte\n", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_stderr_line(c.err), c.line) << c.err;
}

}  // namespace
}  // namespace orvl::installer
