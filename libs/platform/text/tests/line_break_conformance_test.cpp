// The system's line breaker against the Unicode line-break test file (LineBreakTest.txt, from the
// unicode-data package). Neither breaker passes every line, so the lines each one is known to get wrong are
// kept beside this test (ORVL_LINE_BREAK_KNOWN_FAILURES, chosen per breaker in CMake), each as its
// characters, so that a newer test file with lines added or moved still finds them: a line that fails
// outside that list fails the test, and the failures are listed by the classes around the wrong position,
// so a regression says what kind of text it breaks. ORVL_LINE_BREAK_WRITE_KNOWN=1 rewrites the list from a
// run (look at the difference before committing it).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "line_breaks.hpp"
#include "orvl/platform/strings/utf8.hpp"
#include "orvl/testing/fixtures.hpp"

namespace {

using orvl::platform::text::breaks_allowed_after;

struct Case {
  int line = 0;
  std::vector<char32_t> chars;
  std::vector<bool> break_after;     // one per character but the last (the end of the text always breaks)
  std::vector<std::string> classes;  // Line_Break class of each character, from the line's comment
};

// The text layer ends a paragraph at these characters before the breaker sees it (a mandatory break), so
// the breaker's answer after them does not count.
bool ends_paragraph(const std::vector<char32_t>& chars, std::size_t i) {
  const char32_t c = chars[i];
  if (c == 0x0D) return i + 1 == chars.size() || chars[i + 1] != 0x0A;
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<Case> read_cases(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  static const std::regex kClass(R"(\(([A-Za-z0-9_]+)\)(?= |$))");
  std::vector<Case> out;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const std::size_t hash = text.find('#');
    std::istringstream fields(text.substr(0, hash));
    Case c;
    c.line = number;
    std::string field;
    bool marked_break = false;
    while (fields >> field) {
      if (field == "\xC3\xB7" || field == "\xC3\x97") {  // ÷ or ×
        if (!c.chars.empty()) c.break_after.push_back(field == "\xC3\xB7");
        marked_break = true;
      } else {
        c.chars.push_back(static_cast<char32_t>(std::stoul(field, nullptr, 16)));
        marked_break = false;
      }
    }
    if (c.chars.empty() || !marked_break) continue;
    c.break_after.pop_back();  // the end of the text
    if (hash != std::string::npos) {
      const std::string comment = text.substr(hash);
      for (std::sregex_iterator m(comment.begin(), comment.end(), kClass), end; m != end; ++m)
        c.classes.push_back((*m)[1]);
    }
    if (c.classes.size() != c.chars.size()) c.classes.assign(c.chars.size(), "?");
    out.push_back(std::move(c));
  }
  return out;
}

// The first wrong position of a case, or -1 when the breaker agrees with the file everywhere.
int first_wrong(const Case& c) {
  std::string utf8;
  std::vector<std::size_t> last_byte;
  for (const char32_t cp : c.chars) {
    orvl::platform::append_utf8(utf8, cp);
    last_byte.push_back(utf8.size() - 1);
  }
  const std::vector<bool> got = breaks_allowed_after(utf8);
  for (std::size_t i = 0; i < c.break_after.size(); ++i) {
    const bool breaks = ends_paragraph(c.chars, i) || got[last_byte[i]];
    if (breaks != c.break_after[i]) return static_cast<int>(i);
  }
  return -1;
}

// A case's characters as the file writes them: "0023 2329".
std::string characters_of(const Case& c) {
  std::string out;
  char hex[16];
  for (const char32_t cp : c.chars) {
    std::snprintf(hex, sizeof hex, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(cp));
    out += hex;
  }
  return out;
}

std::set<std::string> read_known(const std::string& path) {
  std::set<std::string> out;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && text[0] != '#') out.insert(text);
  }
  return out;
}

void write_known(const std::string& path, const std::vector<const Case*>& failing) {
  std::ofstream out(path, std::ios::binary);
  out << "# The lines of LineBreakTest.txt this breaker gets wrong, as their characters, written by\n"
         "# ORVL_LINE_BREAK_WRITE_KNOWN=1 from line_break_conformance_test.\n";
  for (const Case* c : failing) out << characters_of(*c) << "\n";
}

TEST(LineBreakConformance, BreaksAsTheUnicodeTestFileSaysButForTheKnownLines) {
  const std::vector<Case> cases = read_cases(ORVL_LINE_BREAK_TEST_FILE);
  ASSERT_GT(cases.size(), 1000u) << "no test lines in " << ORVL_LINE_BREAK_TEST_FILE
                                 << " (scripts/install-deps --test installs unicode-data)";
  const std::set<std::string> known = read_known(ORVL_LINE_BREAK_KNOWN_FAILURES);

  std::vector<const Case*> failing;
  std::set<std::string> failing_characters;
  std::map<std::string, std::vector<int>> by_classes;  // "AL × RI" -> the lines wrong at such a pair
  std::vector<int> unexpected;
  for (const Case& c : cases) {
    const int at = first_wrong(c);
    if (at < 0) continue;
    failing.push_back(&c);
    failing_characters.insert(characters_of(c));
    const std::string pair = c.classes[at] + (c.break_after[at] ? " \xC3\xB7 " : " \xC3\x97 ") + c.classes[at + 1];
    by_classes[pair].push_back(c.line);
    if (!known.contains(characters_of(c))) unexpected.push_back(c.line);
  }

  const std::size_t passed = cases.size() - failing.size();
  std::printf("%s: %zu of %zu lines pass (%.1f%%)\n", ORVL_LINE_BREAKER, passed, cases.size(),
              100.0 * static_cast<double>(passed) / static_cast<double>(cases.size()));
  for (const auto& [pair, lines] : by_classes) {
    std::printf("  wrong at %s: %zu lines:", pair.c_str(), lines.size());
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i) std::printf(" %d", lines[i]);
    std::printf(lines.size() > 12 ? " ...\n" : "\n");
  }
  std::size_t now_passing = 0;
  for (const std::string& characters : known) now_passing += failing_characters.contains(characters) ? 0 : 1;
  if (now_passing > 0) std::printf("%zu known-failing lines pass now\n", now_passing);

  if (const char* write = std::getenv("ORVL_LINE_BREAK_WRITE_KNOWN"); write && std::string(write) == "1")
    write_known(ORVL_LINE_BREAK_KNOWN_FAILURES, failing);
  else
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " lines fail that passed before, the first at line "
                                    << unexpected.front() << " of " << ORVL_LINE_BREAK_TEST_FILE;
}

// What a reader sees of the breaker, whichever system's it is: each case is a text cut into the pieces
// between which a line may break, and it may break nowhere else.
TEST(LineBreaks, BreakWhereAReaderExpects) {
  const std::vector<std::vector<std::string>> cases = {
      {"hello ", "world"},                               // after a space, not before it
      {"well-", "known ", "x"},                          // after a hyphen
      {"a\u00A0b ", "c"},                                // never at a no-break space
      {"(abc) ", "[d]"},                                 // not inside brackets
      {"1,000.50 ", "km"},                               // not inside a number
      {"e\u0301t\u00E9 ", "x"},                          // not before a combining mark
      {"\u65E5", "\u672C\u3002", "\u6B21"},              // between ideographs, not before a full stop
      {"ok ", "\U0001F44D\U0001F3FD ", "yes"},           // an emoji keeps its skin tone
      {"\U0001F469\u200D\U0001F4BB ", "x"},              // a joined emoji stays whole
      {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA"},  // flags part, their halves do not
  };
  for (const auto& pieces : cases) {
    std::string text;
    std::vector<bool> expected;
    for (const std::string& piece : pieces) {
      text += piece;
      expected.resize(text.size());
      expected.back() = true;
    }
    expected.back() = false;  // the end of the text is no break between two pieces
    std::vector<bool> got = breaks_allowed_after(text);
    EXPECT_EQ(got, expected) << text;
  }
}

}  // namespace
