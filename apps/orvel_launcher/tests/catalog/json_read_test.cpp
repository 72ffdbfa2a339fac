/*
 * Checks the JSON readers for catalog records against exact rules and error wording. Most cases
 * sit in tables: each ErrorCase pairs an input with a wrapper that turns a parser's result into
 * "OK" or its error text. An expected error only has to appear somewhere in that text. Records are
 * accepted as objects with named keys or as positional arrays. The tests also cover defaults, how
 * escapes are decoded, field indices, limits on nesting, list length and excerpt size, and which
 * error wins when a list is read as it streams in. A seeded mutation loop checks that any input
 * which reads survives a write and a second read unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalog/records_json.hpp"

using namespace orvl;
using namespace orvl::catalog;

namespace {

// The six required keys of an AppRecord, object form.
const std::string kSixKeys =
    R"({"id":"dev.orvl.mirel","name":"ORVL Mirels","description":"Notes","latest_version":"0.3.0","release_date":"2025-01-02")";

// kSixKeys stops before the closing brace, so extra members beginning with a comma can be added.
// For example, app_object(R"(,"x":1)") yields the five keys, then ,"x":1}.
std::string app_object(const std::string& extra = "") { return kSixKeys + extra + "}"; }

// Parses with `parse` and returns the error text, or "OK".
template <class F>
std::string error_of(F parse, const std::string& input) {
  auto r = parse(input);
  return r ? std::string("OK") : r.error();
}

struct ErrorCase {
  const char* what;
  std::function<std::string(const std::string&)> run;
  std::string input;
  std::string expected;  // "OK", or a part of the error text
};

// Each wrapper gives its parser the same string-to-string shape, so all of them fit the run field
// of ErrorCase.
auto app = [](const std::string& s) { return error_of(parse_app_record, s); };
auto artifact = [](const std::string& s) { return error_of(parse_platform_artifact, s); };
auto cache = [](const std::string& s) { return error_of(parse_database_cache, s); };
auto installed = [](const std::string& s) { return error_of(parse_installed_metadata, s); };
auto deeplink = [](const std::string& s) { return error_of(parse_deeplink_command, s); };
auto target = [](const std::string& s) { return error_of(parse_deeplink_target, s); };
auto list = [](const std::string& s) { return error_of(parse_app_record_list, s); };

// nested_arrays(3) gives "[[[]]]", which is three levels of arrays.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const std::string kArtifact = R"({"url":"https://h/x.exe","version":"1","size_bytes":5})";

}  // namespace

// Notable rules shown below. Repeated known keys are refused even when their values are equal,
// while unknown keys may repeat freely. The missing field reported is the first in field order. An
// AppRecord array may hold at most twelve values. 2^64 − 1 is read as an integer, but 2^64 is
// reported as a floating point value. Nesting is counted inside skipped values as well.
TEST(JsonRead, AcceptsAndRefusesAsTheFormatsSay) {
  const std::string bad_utf8_value = "\"ab\xff\"";
  const ErrorCase cases[] = {
      // Object form.
      {"six keys", app, app_object(), "OK"},
      {"category null", app, app_object(R"(,"category":null)"), "invalid type: null, expected a string"},
      {"missing description", app,
       R"({"id":"a","name":"b","latest_version":"c","release_date":"d"})", "missing field `description`"},
      {"first missing in field order", app, R"({"release_date":"d"})", "missing field `id`"},
      {"duplicate equal id", app, app_object(R"(,"id":"dev.orvl.mirel")"), "duplicate field `id`"},
      {"duplicate after null", app, app_object(R"(,"logo_url":null,"logo_url":"x")"), "duplicate field `logo_url`"},
      {"unknown key twice", app, app_object(R"(,"extra":1,"extra":{"a":[1,2]})"), "OK"},
      {"name not a string", app, R"({"id":"a","name":5})", "invalid type: integer `5`, expected a string"},
      {"escaped key matches", app,
       R"({"\u0069d":"a","name":"b","description":"c","latest_version":"d","release_date":"e"})", "OK"},
      {"key case matters", app, app_object(R"(,"ID":"x")"), "OK"},
      {"number as record", app, "5", "invalid type: integer `5`, expected struct AppRecord"},
      {"string as record", app, "\"x\"", "expected struct AppRecord"},
      {"windows null", app, app_object(R"(,"windows":null)"), "OK"},
      {"windows array form", app, app_object(R"(,"windows":["u","v",1])"), "OK"},
      {"windows bad", app, app_object(R"(,"windows":5)"), "expected struct PlatformArtifact"},
      // Array form.
      {"array of six", app, R"(["a","b","c","d","e","f"])", "OK"},
      {"array of two", app, R"(["a","b"])", "invalid length 3, expected struct AppRecord with 12 elements"},
      {"array of thirteen", app, R"(["a","b","c","d","e","f",null,null,null,null,null,null,1])",
       "trailing characters"},
      {"artifact of three", artifact, R"(["u","v",7])", "OK"},
      {"artifact of two", artifact, R"(["u","v"])", "invalid length 2, expected struct PlatformArtifact with 5 elements"},
      {"cache of one", cache, "[5]", "invalid length 1, expected struct DatabaseCache with 2 elements"},
      {"cache pair", cache, "[5,[]]", "OK"},
      {"installed of four", installed, R"(["a","1","a.exe",9])", "OK"},
      {"installed of three", installed, R"(["a","1","a.exe"])",
       "invalid length 3, expected struct InstalledMetadata with 5 elements"},
      {"deeplink of one", deeplink, R"(["a"])", "invalid length 1, expected struct DeepLinkCommand with 2 elements"},
      {"deeplink pair", deeplink, R"(["a","AndroidApk"])", "OK"},
      {"cache neither", cache, "null", "expected struct DatabaseCache"},
      {"installed neither", installed, "true", "expected struct InstalledMetadata"},
      {"deeplink neither", deeplink, "1.5", "expected struct DeepLinkCommand"},
      // Unsigned 64-bit.
      {"u64 zero", artifact, R"({"url":"u","version":"v","size_bytes":0})", "OK"},
      {"u64 max", artifact, R"({"url":"u","version":"v","size_bytes":18446744073709551615})", "OK"},
      {"u64 negative", artifact, R"({"url":"u","version":"v","size_bytes":-1})", "invalid value: integer `-1`"},
      {"u64 minus zero", artifact, R"({"url":"u","version":"v","size_bytes":-0})", "expected u64"},
      {"u64 fraction", artifact, R"({"url":"u","version":"v","size_bytes":1.0})", "invalid type: floating point"},
      {"u64 exponent", artifact, R"({"url":"u","version":"v","size_bytes":1e3})", "invalid type: floating point"},
      {"u64 too large", artifact, R"({"url":"u","version":"v","size_bytes":18446744073709551616})",
       "invalid type: floating point"},
      {"u64 as string", artifact, R"({"url":"u","version":"v","size_bytes":"5"})", "invalid type: string"},
      // A number beyond any double is still a number: skipped under an unknown key, an error of its own
      // under a known one, and a marker-like spelling in the input stays what it is.
      {"huge under unknown key", app, app_object(R"(,"extra":1e400,"more":[-1e999,1E308])"), "OK"},
      {"huge integer under unknown key", app, app_object(",\"extra\":1" + std::string(400, '0')), "OK"},
      {"u64 huge", artifact, R"({"url":"u","version":"v","size_bytes":1e400})",
       "invalid type: floating point `1e400`"},
      {"u64 marker spelling", artifact, R"({"url":"u","version":"v","size_bytes":1E308,"x":1e400})",
       "invalid type: floating point `1E308`"},
      {"u64 null", artifact, R"({"url":"u","version":"v","size_bytes":null})", "invalid type: null"},
      // The deep-link target's two forms.
      {"target string", target, "\"AndroidApk\"", "OK"},
      {"target object", target, R"({"AndroidApk":null})", "OK"},
      {"target object spaced", target, " { \"WindowsExe\" : null } ", "OK"},
      {"target small letters", target, "\"androidapk\"", "unknown variant `androidapk`, expected `WindowsExe` or `AndroidApk`"},
      {"target shortened", target, "\"Android\"", "unknown variant"},
      {"target object zero", target, R"({"AndroidApk":0})", "invalid type: integer `0`"},
      {"target object extra", target, R"({"AndroidApk":null,"x":1})", "expected value"},
      {"target object unknown", target, R"({"Apk":null})", "unknown variant `Apk`"},
      {"target empty object", target, "{}", "expected value"},
      {"target number", target, "1", "expected value"},
      {"target null", target, "null", "expected value"},
      {"target array", target, "[\"AndroidApk\"]", "expected value"},
      {"deeplink missing target", deeplink, R"({"app_id":"a"})", "missing field `target`"},
      // Lists.
      {"empty list", list, "[]", "OK"},
      {"list of object", list, app_object(), "invalid type: map, expected a sequence"},
      {"one bad element fails all", list, "[" + app_object() + ",{\"id\":1}]", "invalid type: integer `1`"},
      {"trailing comma", list, "[" + app_object() + ",]", "trailing comma"},
      {"trailing comma in object", app, app_object(",") , "trailing comma"},
      {"apps not a list", cache, R"({"updated_at":1,"apps":{}})", "expected a sequence"},
      // The whole input.
      {"empty input", list, "", "EOF while parsing a value"},
      {"white space only", list, " \t\r\n", "EOF while parsing a value"},
      {"cut short", list, "[" + kSixKeys, "EOF while parsing"},
      {"byte-order mark", installed, "\xEF\xBB\xBF" R"(["a","1","a.exe",9])", "expected value"},
      {"trailing garbage", list, "[] x", "trailing characters"},
      {"second document", list, "[][]", "trailing characters"},
      {"trailing white space", list, "[]\n\t\r ", "OK"},
      {"form feed is not white space", list, "\f[]", "line 1"},
      {"comments refused", list, "[] // note", "trailing characters"},
      // Text rules.
      {"raw control character", app, R"({"id":"a)" "\x01" R"("})", "line 1"},
      {"lone surrogate", app, R"({"id":"\ud800"})", "surrogate"},
      {"invalid utf-8 in used value", app, "{\"id\":" + bad_utf8_value + "}", "invalid unicode code point"},
      {"invalid utf-8 in record key", app, app_object(",\"k\xc3\":1"), "invalid unicode code point"},
      {"invalid utf-8 in optional value", app, app_object(",\"changelog\":" + bad_utf8_value), "invalid unicode code point"},
      {"invalid utf-8 in target", target, "\"Android\xe0\x80\"", "invalid unicode code point"},
      {"invalid utf-8 inside skipped value", app, app_object(",\"extra\":{\"k\xff\":[" + bad_utf8_value + "]}"), "OK"},
      {"overlong form refused", app, "{\"id\":\"\xc0\xaf\"}", "invalid unicode code point"},
      {"encoded surrogate refused", app, "{\"id\":\"\xed\xa0\x80\"}", "invalid unicode code point"},
      // Nesting, counted inside skipped values too.
      {"depth 127", app, app_object(",\"deep\":" + nested_arrays(126)), "OK"},
      {"depth 128", app, app_object(",\"deep\":" + nested_arrays(127)), "recursion limit exceeded"},
      {"very deep", list, std::string(100000, '['), "recursion limit exceeded"},
  };
  // A case that expects an error must fail, and its text must contain the expected fragment.
  for (const auto& c : cases) {
    const std::string got = c.run(c.input);
    if (c.expected == "OK") {
      EXPECT_EQ(got, "OK") << c.what;
    } else {
      EXPECT_NE(got, "OK") << c.what;
      EXPECT_NE(got.find(c.expected), std::string::npos) << c.what << ": " << got;
    }
  }
}

// When category is absent it takes "Application", but an explicit "" is kept as given. Every
// optional field starts empty.
TEST(JsonRead, AbsentFieldsTakeTheirDefaults) {
  auto r = parse_app_record(app_object());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->category, "Application");
  EXPECT_FALSE(r->logo_url || r->thumbnail_url || r->changelog || r->workspace_crate || r->windows || r->android);

  auto empty_category = parse_app_record(app_object(R"(,"category":"")"));
  ASSERT_TRUE(empty_category);
  EXPECT_EQ(empty_category->category, "");

  // The array of the first six values reads like the object of six keys.
  auto as_array = parse_app_record(R"(["dev.orvl.mirel","ORVL Mirels","Application","Notes","0.3.0","2025-01-02"])");
  ASSERT_TRUE(as_array);
  EXPECT_EQ(*as_array, *r);

  // Four positional values are enough for InstalledMetadata in array form. The object form with
  // four keys also leaves source as "".
  auto meta = parse_installed_metadata(R"({"app_id":"a","version":"1","executable_name":"a.exe","installed_at":7})");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->source, "");
  EXPECT_EQ(meta->installed_at, 7u);
}

// Escapes are decoded into UTF-8, and a surrogate pair becomes one four-byte sequence. An unknown
// key inside a nested artifact is skipped. The android artifact in array form takes url, version,
// size_bytes, sha256 and package_name in that order. List elements keep their input order.
TEST(JsonRead, ValuesAreDecodedAndKeptInOrder) {
  const std::string input =
      R"([{"id":"dev.orvl.mirel","name":"\u00e9\ud83d\ude00\n\"x\"","description":"d","latest_version":"v",)"
      R"("release_date":"r","windows":{"url":"u","version":"v","size_bytes":18446744073709551615,)"
      R"("sha256":"ab","package_name":null,"future":[1]},"android":["a","b",3,null,"p.k"]},)"
      R"(["second","n","c","d","e","f"]])";
  auto r = parse_app_record_list(input);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  const AppRecord& first = (*r)[0];
  EXPECT_EQ(first.name, "\xc3\xa9\xf0\x9f\x98\x80\n\"x\"");
  ASSERT_TRUE(first.windows);
  EXPECT_EQ(first.windows->size_bytes, UINT64_MAX);
  EXPECT_EQ(first.windows->sha256, "ab");
  EXPECT_EQ(first.windows->package_name, std::nullopt);
  ASSERT_TRUE(first.android);
  EXPECT_EQ(first.android->package_name, "p.k");
  EXPECT_EQ(first.android->size_bytes, 3u);
  EXPECT_EQ((*r)[1].id, "second");
  EXPECT_EQ((*r)[1].category, "c");

  // Keys may come in any order: here target comes before app_id, and it uses the object form of
  // the target.
  auto target = parse_deeplink_command(R"({"target":{"AndroidApk":null},"app_id":"x"})");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->target, DeepLinkTarget::AndroidApk);
  EXPECT_EQ(target->app_id, "x");
}

TEST(JsonRead, ErrorsCarryTheirPosition) {
  auto r = parse_app_record_list("[\n  {\"id\": tru}\n]");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("line 2"), std::string::npos) << r.error();
}

// A key maps to its field's position, which is also its index in array form. AppRecord runs from
// id at 0 to android at 11, and PlatformArtifact ends with sha256 at 3 and package_name at 4.
// Matching is exact and case-sensitive.
TEST(JsonRead, KeyMatchersMapOnlyKnownKeys) {
  EXPECT_EQ(app_record_field("id"), 0u);
  EXPECT_EQ(app_record_field("android"), 11u);
  EXPECT_EQ(app_record_field("Id"), std::nullopt);
  EXPECT_EQ(platform_artifact_field("sha256"), 3u);
  EXPECT_EQ(platform_artifact_field("package_name"), 4u);
  EXPECT_EQ(platform_artifact_field("id"), std::nullopt);
}

TEST(JsonRead, MutatedFilesNeverCrashAndWhatReadsRoundTrips) {
  // Byte flips, cuts and insertions around a real database file: every outcome is a record or an error,
  // and whatever reads writes back to the same record.
  DatabaseCache c;
  c.updated_at = 42;
  AppRecord r;
  r.id = "dev.orvl.mirel";
  r.name = "M\xc3\xa9";
  r.description = "d\n";
  r.latest_version = "1";
  r.release_date = "2";
  r.windows = PlatformArtifact{"u", "v", 9, "ab", std::nullopt};
  c.apps = {r, r};
  const std::string base = write_database_cache(c);
  // The alphabet mixes JSON punctuation, digits, the first letters of the literals, and a few
  // bytes above 0x7F.
  const char alphabet[] = "{}[],:\"\\u0-1e.9 \n\xff\xc3\x80tnf";
  uint32_t seed = 12345;
  // A linear congruential step with a fixed seed, so every run makes the same edits. Shifting
  // right by 8 drops the low bits, which in such a generator repeat over short cycles.
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string s = base;
    // Each round makes one to three edits to a fresh copy of the written database.
    const int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits; ++e) {
      // The +1 lets an insertion land at the very end of the text.
      const std::size_t at = next() % (s.size() + 1);
      // The - 1 leaves out the array's closing NUL.
      const char ch = alphabet[next() % (sizeof alphabet - 1)];
      switch (next() % 3) {
        // A replacement needs an existing byte, since at may equal the length.
        case 0: if (at < s.size()) s[at] = ch; break;
        case 1: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), ch); break;
        // Erasing 0 to 7 bytes; std::string::erase stops at the end of the text, so a count
        // running past it is fine.
        default: s.erase(at, next() % 8); break;
      }
    }
    auto read = parse_database_cache(s);
    if (!read) {
      // A refusal must always come with some error text.
      EXPECT_FALSE(read.error().empty());
      continue;
    }
    // Whatever reads must write back as text that reads again to an equal record. This ties the
    // writer's output to the reader's rules.
    auto again = parse_database_cache(write_database_cache(*read));
    ASSERT_TRUE(again) << again.error() << "\n" << s;
    EXPECT_EQ(*again, *read) << s;
  }
}

// Records are read while the list streams in, keeping only what the readers look at: the errors must be
// the ones a reading of the whole document gives, a syntax error anywhere still winning.
TEST(JsonRead, StreamedListsGiveTheWholeDocumentsAnswer) {
  // A syntax error anywhere wins over a type error found earlier, as in the first case. Among type
  // and field errors, the first one in document order wins. In the cache cases, the apps error or
  // the updated_at error is reported depending on which comes first.
  const ErrorCase cases[] = {
      {"syntax error after a bad record", list, R"([{"id":1}, x])", "invalid literal"},
      {"syntax error after a repeated key", app, app_object(R"(,"id":"x","q":})"), "syntax error"},
      {"first bad record decides", list, R"([{"id":1},{"id":"a","name":true}])", "integer `1`"},
      {"bad record after good ones", list, "[" + app_object() + "," + app_object() + R"(,["a",2]])", "integer `2`"},
      {"list of numbers", list, "[1]", "invalid type: integer `1`, expected struct AppRecord"},
      {"array where a string belongs", app, R"({"id":[1,2,3]})", "invalid type: sequence, expected a string"},
      {"object where a string belongs", app, R"({"id":{"a":1}})", "invalid type: map, expected a string"},
      {"object where a size belongs", artifact, R"({"url":"u","version":"v","size_bytes":{"n":1}})",
       "invalid type: map, expected u64"},
      {"fourteen values", app, R"(["a","b","c","d","e","f",null,null,null,null,null,null,[1],{}])",
       "trailing characters"},
      {"repeated apps", cache, R"({"updated_at":1,"apps":[],"apps":[{"id":1}]})", "duplicate field `apps`"},
      {"bad apps before a bad time", cache, R"({"apps":[{"id":1}],"updated_at":"x"})", "integer `1`"},
      {"bad time before bad apps", cache, R"({"updated_at":"x","apps":[{"id":1}]})",
       "invalid type: string \"x\", expected u64"},
      {"apps missing after a list elsewhere", cache, R"({"updated_at":1,"other":[[]]})", "missing field `apps`"},
      {"unknown key not UTF-8 after a repeated one", app, app_object(",\"id\":\"x\",\"k\xff\":1"), "duplicate field `id`"},
      {"cache pair of a record", cache, R"([5,[["a","b","c","d","e","f"]]])", "OK"},
  };
  for (const auto& c : cases) {
    const std::string got = c.run(c.input);
    if (c.expected == "OK") {
      EXPECT_EQ(got, "OK") << c.what;
    } else {
      EXPECT_NE(got.find(c.expected), std::string::npos) << c.what << ": " << got;
    }
  }
  // The cache pair form holds a list that mixes an array-form record with an object-form one. The
  // unknown nested key in the second record is skipped.
  auto cache_pair = parse_database_cache(R"([5,[["a","b","c","d","e","f"],{"id":"g","name":"h","description":"i",)"
                                         R"("latest_version":"j","release_date":"k","future":{"x":[1]}}]])");
  ASSERT_TRUE(cache_pair) << cache_pair.error();
  ASSERT_EQ(cache_pair->apps.size(), 2u);
  EXPECT_EQ(cache_pair->apps[1].release_date, "k");
}

TEST(JsonRead, AListHoldsAtMostTenThousandRecords) {
  // list_of(n) builds a list of n six-value records in array form, with commas only between them.
  auto list_of = [](std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"(["a","b","c","d","e","f"])";
    return s + "]";
  };
  // Exactly 10000 records is allowed. One more is refused with this exact text, whether the list
  // stands alone or is the apps value of a cache.
  auto full = parse_app_record_list(list_of(10'000));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->size(), 10'000u);
  auto over = parse_app_record_list(list_of(10'001));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "more than 10000 records");
  EXPECT_EQ(parse_database_cache(R"({"updated_at":1,"apps":)" + list_of(10'001) + "}").error(),
            "more than 10000 records");
}

TEST(JsonRead, ErrorTextsQuoteAShortExcerpt) {
  const std::string long_text(100'000, 'x');
  const std::string quoted = app(R"({"id":"a","name":"b","description":"c","latest_version":"d","release_date":"e",)"
                                 R"("windows":")" + long_text + "\"}");
  // The quoted value is cut to 64 characters followed by "...", no matter how long the input
  // string is.
  EXPECT_EQ(quoted, "invalid type: string \"" + std::string(64, 'x') + "...\", expected struct PlatformArtifact");
  // A cut never splits a character: 63 ASCII bytes and a two-byte letter stop before the letter.
  const std::string accented = std::string(63, 'a') + "\xc3\xa9" + std::string(100, 'b');
  // Keeping 64 bytes would split the two-byte letter after the 63 a's, so the excerpt stops at 63
  // bytes.
  EXPECT_EQ(target("\"" + accented + "\""),
            "unknown variant `" + std::string(63, 'a') + "...`, expected `WindowsExe` or `AndroidApk`");
}
