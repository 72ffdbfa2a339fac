/*
 * Pins the exact text that the catalog JSON writers produce, and checks that the matching parsers
 * read it back. Installed metadata and the database cache come out pretty-printed, with two-space
 * indents and a fixed key order. Deep-link commands come out compact on one line. Further tests
 * cover how each control character is escaped, require invalid UTF-8 to be replaced rather than
 * thrown on, and require write-then-parse to return an equal value. A last test reads a file with
 * an extra key and a shuffled key order, then rewrites it to show that only known keys survive, in
 * the writer's own order.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalog/records_json.hpp"

using namespace orvl;
using namespace orvl::catalog;

namespace {

// Fills every string field and the Windows artifact but leaves thumbnail, workspace crate and
// Android unset, so one record shows both written values and nulls. The artifact's fifth field is
// written as package_name, here null.
AppRecord full_record() {
  AppRecord r;
  r.id = "dev.orvl.mirel";
  r.name = "ORVL Mirels";
  r.category = "Productivity \xc2\xb7 E2EE";
  r.description = "Notes";
  r.latest_version = "0.3.0";
  r.release_date = "2025-01-02";
  r.logo_url = "https://h/logo.png";
  // The real newline must come out as the two characters backslash and n.
  r.changelog = "a\nb";
  r.windows = PlatformArtifact{"https://h/m.exe", "0.3.0", 18750000, "00ff", std::nullopt};
  return r;
}

}  // namespace

TEST(JsonWrite, InstalledMetadataGolden) {
  // Fields go in the order app_id, version, executable_name, installed_at, source. The empty
  // source is still written as "" rather than left out.
  const InstalledMetadata m{"dev.orvl.mirel", "0.3.0", "dev.orvl.mirel.exe", 1700000000, ""};
  EXPECT_EQ(write_installed_metadata(m),
            "{\n"
            "  \"app_id\": \"dev.orvl.mirel\",\n"
            "  \"version\": \"0.3.0\",\n"
            "  \"executable_name\": \"dev.orvl.mirel.exe\",\n"
            "  \"installed_at\": 1700000000,\n"
            "  \"source\": \"\"\n"
            "}");
}

TEST(JsonWrite, DatabaseCacheGolden) {
  // An empty app list stays on one line as [] instead of an opened bracket followed by a newline.
  EXPECT_EQ(write_database_cache(DatabaseCache{0, {}}), "{\n  \"updated_at\": 0,\n  \"apps\": []\n}");

  // Only five fields are set. The expected text shows its category as "Application", which is what
  // a record gets when none is set.
  AppRecord six;
  six.id = "a";
  six.name = "b";
  six.description = "c";
  six.latest_version = "d";
  six.release_date = "e";
  // The largest 64-bit unsigned value must print as its full digits. Each nesting level adds two
  // spaces of indent, and the last member of every object has no trailing comma.
  EXPECT_EQ(write_database_cache(DatabaseCache{18446744073709551615u, {full_record(), six}}),
            "{\n"
            "  \"updated_at\": 18446744073709551615,\n"
            "  \"apps\": [\n"
            "    {\n"
            "      \"id\": \"dev.orvl.mirel\",\n"
            "      \"name\": \"ORVL Mirels\",\n"
            "      \"category\": \"Productivity \xc2\xb7 E2EE\",\n"
            "      \"description\": \"Notes\",\n"
            "      \"latest_version\": \"0.3.0\",\n"
            "      \"release_date\": \"2025-01-02\",\n"
            "      \"logo_url\": \"https://h/logo.png\",\n"
            "      \"thumbnail_url\": null,\n"
            "      \"changelog\": \"a\\nb\",\n"
            "      \"workspace_crate\": null,\n"
            "      \"windows\": {\n"
            "        \"url\": \"https://h/m.exe\",\n"
            "        \"version\": \"0.3.0\",\n"
            "        \"size_bytes\": 18750000,\n"
            "        \"sha256\": \"00ff\",\n"
            "        \"package_name\": null\n"
            "      },\n"
            "      \"android\": null\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"a\",\n"
            "      \"name\": \"b\",\n"
            "      \"category\": \"Application\",\n"
            "      \"description\": \"c\",\n"
            "      \"latest_version\": \"d\",\n"
            "      \"release_date\": \"e\",\n"
            "      \"logo_url\": null,\n"
            "      \"thumbnail_url\": null,\n"
            "      \"changelog\": null,\n"
            "      \"workspace_crate\": null,\n"
            "      \"windows\": null,\n"
            "      \"android\": null\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(JsonWrite, DeepLinkCommandCompactGolden) {
  // Compact form has no space after a colon or comma, and the enum target is written by its name.
  EXPECT_EQ(write_deeplink_command({"dev.orvl.launcher", DeepLinkTarget::WindowsExe}),
            R"({"app_id":"dev.orvl.launcher","target":"WindowsExe"})");
  // A space inside a value is kept as is, not escaped.
  EXPECT_EQ(write_deeplink_command({"a b", DeepLinkTarget::AndroidApk}), R"({"app_id":"a b","target":"AndroidApk"})");
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"\t\n\x01", R"("\t\n\u0001")"},
      {"\b\f\r", R"("\b\f\r")"},
      {"\"\\", R"("\"\\")"},
      {std::string("\0", 1) + "\x1f\x0b", R"("\u0000\u001f\u000b")"},
      {"/ \xc3\xa9 \x7f \xf0\x9f\x98\x80", "\"/ \xc3\xa9 \x7f \xf0\x9f\x98\x80\""},
  };
  // Both writers must escape alike. The pretty one differs only by the space after the colon.
  for (const auto& c : cases) {
    EXPECT_EQ(write_deeplink_command({c.text, DeepLinkTarget::WindowsExe}),
              "{\"app_id\":" + c.written + ",\"target\":\"WindowsExe\"}");
    const std::string pretty = write_installed_metadata({c.text, "", "", 0, ""});
    // Searching for the one line, rather than comparing the whole text, pins just the app_id
    // escaping.
    EXPECT_NE(pretty.find("\"app_id\": " + c.written + ",\n"), std::string::npos) << pretty;
  }
}

TEST(JsonWrite, InvalidUtf8IsReplacedNotThrown) {
  // app_id ends in a stray byte and a cut-off lead byte, and source holds a three-byte sequence
  // that is not valid UTF-8.
  InstalledMetadata m{"bad\xff\xc3", "1", "x.exe", 1, "\xed\xa0\x80"};
  std::string written;
  ASSERT_NO_THROW(written = write_installed_metadata(m));
  // Parsing the output succeeds only if the replacement produced valid text.
  auto back = parse_installed_metadata(written);
  ASSERT_TRUE(back) << back.error();
  // The valid prefix survives, and the replacement sequence appears in place of the bad bytes.
  EXPECT_EQ(back->app_id.substr(0, 3), "bad");
  EXPECT_NE(back->app_id.find("\xef\xbf\xbd"), std::string::npos);
  ASSERT_NO_THROW(write_deeplink_command({"\x80", DeepLinkTarget::AndroidApk}));
  DatabaseCache c{1, {full_record()}};
  // An invalid byte nested inside a record inside the app list must be handled the same way.
  c.apps[0].changelog = "\xfe";
  ASSERT_NO_THROW(written = write_database_cache(c));
  EXPECT_TRUE(parse_database_cache(written));
}

TEST(JsonWrite, RoundTripsVariedRecords) {
  AppRecord odd = full_record();
  odd.id = "x\x01y";
  // The length-taking constructor keeps the embedded NUL, which must then be escaped and restored.
  odd.name = std::string("nul\0inside", 10);
  odd.category = "";
  odd.description = "\"quoted\" \\ back / slash \t tab \x7f del";
  // An empty thumbnail is not the same as an unset one; the equality check below fails if it comes
  // back null.
  odd.thumbnail_url = "";
  odd.workspace_crate = "orvel_mirel";
  odd.changelog = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\n\xf0\x9f\x98\x80";
  odd.windows.reset();
  // The reverse of full_record: sha256 absent and package_name set, with Windows now null.
  odd.android = PlatformArtifact{"", "", 0, std::nullopt, "dev.orvl.mirel"};
  // Covers an empty cache, one record, and the largest timestamp with a repeated record, so
  // duplicates must be kept and stay in order.
  const DatabaseCache caches[] = {
      {0, {}},
      {1, {full_record()}},
      {UINT64_MAX, {odd, full_record(), odd}},
  };
  for (const auto& c : caches) {
    auto back = parse_database_cache(write_database_cache(c));
    ASSERT_TRUE(back) << back.error();
    // Whole-value equality, so any field that is dropped, reordered or altered fails.
    EXPECT_EQ(*back, c);
  }
  const InstalledMetadata metas[] = {
      {"dev.orvl.mirel", "0.3.0", "dev.orvl.mirel.exe", 0, "Cloudflare D1 Release"},
      {"\xc3\xa9", "\n", "a\tb", UINT64_MAX, "Local Workspace (\x1f)"},
  };
  for (const auto& m : metas) {
    auto back = parse_installed_metadata(write_installed_metadata(m));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, m);
  }
  for (const DeepLinkCommand& d : {DeepLinkCommand{"dev.orvl.launcher", DeepLinkTarget::WindowsExe},
                                   DeepLinkCommand{"\x02\xe2\x82\xac\"", DeepLinkTarget::AndroidApk}}) {
    auto back = parse_deeplink_command(write_deeplink_command(d));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, d);
  }
}

TEST(JsonWrite, RewriteDropsUnknownKeysAndRestoresKeyOrder) {
  // The parser must accept an unknown key inside a record and at the top level, apps before
  // updated_at, and record keys in reverse order.
  const std::string file = R"({"apps":[{"release_date":"e","zzz":1,"latest_version":"d","description":"c",)"
                           R"("name":"b","id":"a"}],"comment":"x","updated_at":3})";
  auto read = parse_database_cache(file);
  ASSERT_TRUE(read) << read.error();
  const std::string rewritten = write_database_cache(*read);
  EXPECT_EQ(rewritten.find("zzz"), std::string::npos);
  EXPECT_EQ(rewritten.find("comment"), std::string::npos);
  // Positions from find compare key order; the quoted "\"id\"" matches only that key.
  EXPECT_LT(rewritten.find("updated_at"), rewritten.find("apps"));
  EXPECT_LT(rewritten.find("\"id\""), rewritten.find("\"name\""));
  EXPECT_LT(rewritten.find("\"name\""), rewritten.find("\"category\""));
  // Output ends at the closing brace, with no trailing newline.
  EXPECT_EQ(rewritten.back(), '}');
}
