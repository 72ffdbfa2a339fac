// The text layer against the program's own font files (system fonts off, so results do not depend on
// what the machine has installed).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "orvl/platform/text/text.hpp"
#include "orvl/testing/fixtures.hpp"

using namespace orvl::platform::text;

namespace {

const char* const kFontFiles[] = {"Inter-Regular.ttf",      "Inter-Medium.ttf",     "Inter-SemiBold.ttf",
                                  "Inter-Italic.ttf",       "Inter-MediumItalic.ttf", "NotoSans-Regular.ttf",
                                  "NotoSans-Medium.ttf",    "FiraMono-Medium.ttf"};

class TextLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fonts_ = new FontSystem(FontSystemOptions{.system_fonts = false});
    for (const char* f : kFontFiles) {
      auto ids = fonts_->add_font_data(orvl::testing::read_bytes(std::string(ORVL_SOURCE_DIR) + "/assets/fonts/" + f));
      ASSERT_EQ(ids.size(), 1u) << f;
    }
  }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }

  static Attrs inter(uint16_t weight = 400, Style style = Style::Normal) {
    Attrs a;
    a.family = "Inter";
    a.weight = weight;
    a.style = style;
    return a;
  }

  // Lays `text` out at 20 px in Inter Regular.
  static Buffer lay_out(std::string_view text, Wrap wrap, std::optional<float> width,
                        std::optional<float> height = std::nullopt) {
    Buffer b(Metrics{20.0f, 25.0f});
    b.set_wrap(wrap);
    b.set_size(width, height);
    b.set_text(text, inter());
    b.shape(*fonts_);
    return b;
  }

  static float width_of(std::string_view text) { return lay_out(text, Wrap::None, std::nullopt).max_line_width(); }

  // The text of each laid-out line, from its glyphs' clusters.
  static std::vector<std::string> line_texts(const Buffer& b) {
    std::vector<std::string> out;
    for (const auto& l : b.lines()) {
      if (l.glyphs.empty()) {
        out.emplace_back();
        continue;
      }
      uint32_t lo = UINT32_MAX, hi = 0;
      for (const auto& g : l.glyphs) {
        lo = std::min(lo, g.start);
        hi = std::max(hi, g.end);
      }
      out.emplace_back(b.text().substr(lo, hi - lo));
    }
    return out;
  }

  static FontSystem* fonts_;
};

FontSystem* TextLayer::fonts_ = nullptr;

TEST_F(TextLayer, FacesAreDescribedFromTheirTables) {
  ASSERT_EQ(fonts_->face_count(), 8u);
  EXPECT_EQ(fonts_->face_info(1).family, "Inter");  // typographic family, not "Inter Medium"
  EXPECT_EQ(fonts_->face_info(1).weight, 500);
  EXPECT_EQ(fonts_->face_info(2).weight, 600);
  EXPECT_EQ(fonts_->face_info(4).style, Style::Italic);
  EXPECT_EQ(fonts_->face_info(6).family, "Noto Sans");
  EXPECT_EQ(fonts_->face_info(7).family, "Fira Mono");
  EXPECT_TRUE(fonts_->face_info(7).embedded);
  EXPECT_FALSE(fonts_->system_fonts());
  EXPECT_TRUE(fonts_->add_font_data({1, 2, 3, 4}).empty());  // not a font
  EXPECT_EQ(fonts_->face_count(), 8u);
}

TEST_F(TextLayer, MatchingFollowsStyleThenWeight) {
  struct Case {
    const char* family;
    uint16_t weight;
    Style style;
    FontId face;
  } cases[] = {
      {"Inter", 400, Style::Normal, 0},     {"inter", 400, Style::Normal, 0},   // names compare without case
      {"Inter", 450, Style::Normal, 1},     // between 400 and 500: the next heavier up to 500 first
      {"Inter", 300, Style::Normal, 0},     // light: nearest lighter, else the lightest heavier
      {"Inter", 700, Style::Normal, 2},     // bold: nearest heavier, else the heaviest lighter
      {"Inter", 400, Style::Italic, 3},     {"Inter", 900, Style::Italic, 4},
      {"Inter", 400, Style::Oblique, 3},    // oblique takes an italic before an upright face
      {"Noto Sans", 500, Style::Normal, 6}, {"Noto Sans", 400, Style::Italic, 5},  // no italic: upright
      {"Fira Mono", 400, Style::Normal, 7}, {"Nonexistent", 400, Style::Normal, 0},  // no system fonts: first face
  };
  for (const auto& c : cases) {
    Attrs a;
    a.family = c.family;
    a.weight = c.weight;
    a.style = c.style;
    EXPECT_EQ(fonts_->match(a), c.face) << c.family << " " << c.weight << " " << int(c.style);
  }
}

TEST_F(TextLayer, MissingCharactersFallBackToAnotherAddedFace) {
  const Attrs a = inter();
  EXPECT_EQ(fonts_->face_for_char(0, U'A', a), 0u);
  EXPECT_EQ(fonts_->face_for_char(0, U'\u0915', a), 5u);  // Devanagari KA: Noto Sans has it, Inter not
  EXPECT_EQ(fonts_->face_for_char(0, U'\U0001F600', a), 0u);  // nobody has it: the primary's box
  // a whole run falls back, and its glyphs are real glyphs of the fallback face
  Buffer b = lay_out("A\u0915\u093E", Wrap::None, std::nullopt);
  ASSERT_EQ(b.lines().size(), 1u);
  const auto& gs = b.lines()[0].glyphs;
  ASSERT_GE(gs.size(), 2u);
  EXPECT_EQ(gs[0].font, 0u);
  for (std::size_t i = 1; i < gs.size(); ++i) {
    EXPECT_EQ(gs[i].font, 5u);
    EXPECT_NE(gs[i].glyph_id, 0u);
  }
}

// A description full of characters that no font has must not search the system's fonts again for each
// occurrence, weight, style or primary face: at most once per distinct character, whatever is installed.
TEST(FontDatabase, CharactersNoFontHasAreSearchedForAtMostOnce) {
  FontSystem fonts(FontSystemOptions{.system_fonts = true});
  for (const char* f : kFontFiles) fonts.add_font_data(orvl::testing::read_bytes(std::string(ORVL_SOURCE_DIR) + "/assets/fonts/" + f));
  ASSERT_EQ(fonts.face_count(), 8u);
  const std::vector<char32_t> missing = {U'\U00040000', U'\U00040001', U'\U00051234', U'\U000D0000'};  // unassigned
  struct Lookup {
    FontId primary;
    uint16_t weight;
    Style style;
  } lookups[] = {{0, 400, Style::Normal}, {2, 600, Style::Normal}, {3, 400, Style::Italic}, {5, 500, Style::Normal},
                 {7, 500, Style::Oblique}};
  auto inter = [](uint16_t weight, Style style) {
    Attrs a;
    a.family = "Inter";
    a.weight = weight;
    a.style = style;
    return a;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& l : lookups)
      for (char32_t cp : missing) {
        const Attrs a = inter(l.weight, l.style);
        EXPECT_EQ(fonts.face_for_char(l.primary, cp, a), l.primary) << "its own missing-glyph box";
      }
  EXPECT_LE(fonts.character_searches(), missing.size());
  // what some face has is still found after the misses
  EXPECT_EQ(fonts.face_for_char(0, U'\u0915', inter(400, Style::Normal)), 5u);
  // and a text made of them lays out with one box per character, the search count unchanged
  const std::size_t searched = fonts.character_searches();
  Buffer b(Metrics{20.0f, 25.0f});
  b.set_text("\U00040000\U00040001\U00040000\U00051234", inter(600, Style::Normal));
  b.shape(fonts);
  ASSERT_EQ(b.lines().size(), 1u);
  EXPECT_EQ(b.lines()[0].glyphs.size(), 4u);
  EXPECT_EQ(fonts.character_searches(), searched);
}

// What a screen can show: a cut after so many characters, never inside a character nor between a base and
// its marks (unless that cluster starts the text), and at most 30 marks kept on one base.
// The system's fonts stand in as a folder of the test's own: a copy of Noto Sans under a name that is not
// ASCII, and a file that only calls itself a font. A character the added faces lack comes from the copy, a
// family only the folder has is matched there, and what no face has is searched for once.
TEST(FontDatabase, CharactersTheAddedFacesLackComeFromTheSystemsFonts) {
  namespace fs = std::filesystem;
  const fs::path folder = orvl::testing::build_dir() / "text-system-fonts";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(fs::path(ORVL_SOURCE_DIR) / "assets/fonts/NotoSans-Regular.ttf", folder / u8"Syst\u00E8me Sans.ttf");
  std::ofstream(folder / "broken.ttf") << "not a font";
  const std::u8string name = folder.u8string();
  FontSystem fonts(FontSystemOptions{.system_fonts = true});
  fonts.use_system_fonts_folder(std::string(name.begin(), name.end()));
  ASSERT_EQ(fonts.add_font_data(orvl::testing::read_bytes(std::string(ORVL_SOURCE_DIR) + "/assets/fonts/Inter-Regular.ttf")).size(), 1u);
  Attrs inter;
  inter.family = "Inter";

  const FontId devanagari = fonts.face_for_char(0, U'\u0915', inter);
  ASSERT_NE(devanagari, 0u);
  EXPECT_FALSE(fonts.face_info(devanagari).embedded);
  EXPECT_EQ(fonts.face_info(devanagari).family, "Noto Sans");
  EXPECT_TRUE(fonts.has_char(devanagari, U'\u0915'));
  EXPECT_EQ(fonts.face_for_char(0, U'\u0916', inter), devanagari);  // the same face again, not a second one

  Attrs noto;
  noto.family = "noto sans";
  EXPECT_EQ(fonts.match(noto), devanagari);

  const std::size_t searched = fonts.character_searches();
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(fonts.face_for_char(0, U'\U00040000', inter), 0u);
  EXPECT_LE(fonts.character_searches(), searched + 1);
  EXPECT_EQ(fonts.face_count(), 2u);
  Buffer b(Metrics{20.0f, 25.0f});
  b.set_text("a\u0915", inter);
  b.shape(fonts);
  ASSERT_EQ(b.lines().size(), 1u);
  ASSERT_EQ(b.lines()[0].glyphs.size(), 2u);
  EXPECT_EQ(b.lines()[0].glyphs[1].font, devanagari);
  EXPECT_NE(b.lines()[0].glyphs[1].glyph_id, 0u);
}

TEST(ShownText, CutsLongTextsAndLongRunsOfMarks) {
  const std::string acute = "\xcc\x81";  // U+0301, two bytes
  auto marks = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += acute;
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t max_chars;
    std::optional<std::string> shown;  // none: laid out whole
    std::vector<ByteRange> dropped;
  };
  const Case cases[] = {
      {"short", "Hello", 8, std::nullopt, {}},
      {"exactly the limit", "abcdefgh", 8, std::nullopt, {}},
      {"one past the limit", "abcdefghi", 8, "abcdefgh", {{8, 9}}},
      {"cut after a two-byte character", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9", {{4, 6}}},
      {"a cut between a base and its marks ends before the base", "abc" + std::string("e") + acute + acute + "f", 4,
       "abc", {{3, 9}}},
      {"a first cluster longer than the limit is cut inside it", "e" + marks(10), 4, "e" + marks(3), {{7, 21}}},
      {"30 marks are kept", "e" + marks(30) + "x", 100, std::nullopt, {}},
      {"the 31st and later are dropped, the text goes on", "e" + marks(40) + "xy", 100, "e" + marks(30) + "xy",
       {{61, 81}}},
      {"one letter under 100 KB of marks", "a" + marks(50000), kMaxShownChars, "a" + marks(30), {{61, 100001}}},
      {"dropped marks of a cluster the cut backs out of join the tail", "ab" + marks(40) + "cd", 31, "a", {{1, 84}}},
      {"a broken byte counts as one character", "ab\xff" "cd", 3, "ab\xff", {{3, 5}}},
  };
  for (const Case& c : cases) {
    const std::optional<ShownText> got = shown_text(c.text, c.max_chars);
    ASSERT_EQ(got.has_value(), c.shown.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->text, *c.shown) << c.what;
    EXPECT_EQ(got->dropped, c.dropped) << c.what;
  }
  // offsets of the original map past what was dropped
  const std::optional<ShownText> s = shown_text("e" + marks(40) + "xy", 100);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->map(0), 0u);
  EXPECT_EQ(s->map(61), 61u);  // where the drop starts
  EXPECT_EQ(s->map(70), 61u);  // inside it
  EXPECT_EQ(s->map(81), 61u);  // "x", right after it
  EXPECT_EQ(s->map(83), 63u);  // the end
}

TEST_F(TextLayer, ShapingAppliesKerning) {
  // Inter kerns "AV": shaped together they are narrower than apart
  EXPECT_LT(width_of("AV"), width_of("A") + width_of("V") - 0.5f);
  EXPECT_NEAR(width_of("AB"), width_of("A") + width_of("B"), 0.75f);
}

TEST_F(TextLayer, WrappingTable) {
  const float hello = width_of("hello");
  const float abc = width_of("abc");
  struct Case {
    const char* text;
    Wrap wrap;
    float width;
    std::vector<std::string> lines;
  } cases[] = {
      {"hello world", Wrap::Word, 1000, {"hello world"}},
      {"hello world", Wrap::Word, hello + 1, {"hello ", "world"}},
      {"hello world", Wrap::Word, hello, {"hello ", "world"}},  // exactly as wide as the word: fits
      {"hello world", Wrap::None, 10, {"hello world"}},
      {"hello world", Wrap::Glyph, width_of("hello w") + 0.01f, {"hello w", "orld"}},
      {"abcdef", Wrap::Glyph, abc + 0.01f, {"abc", "def"}},
      {"abcdef", Wrap::Word, abc + 0.01f, {"abcdef"}},  // one word wider than the line overflows it
      {"abcdef", Wrap::WordOrGlyph, abc + 0.01f, {"abc", "def"}},
      {"abcdef gh", Wrap::WordOrGlyph, abc + 0.01f, {"abc", "def ", "gh"}},
      {"x", Wrap::Glyph, 0.5f, {"x"}},  // a line never ends up empty, however narrow
      {"well-known", Wrap::Word, width_of("well-kn"), {"well-", "known"}},  // UAX #14: after a hyphen
      {"a\nb", Wrap::None, 0, {"a", "b"}},
      {"a\r\nb", Wrap::None, 0, {"a", "b"}},
      {"a\n\nb", Wrap::None, 0, {"a", "", "b"}},
      {"a\n", Wrap::None, 0, {"a", ""}},
      {"", Wrap::Word, 100, {""}},
  };
  for (const auto& c : cases) {
    Buffer b = lay_out(c.text, c.wrap, c.width);
    EXPECT_EQ(line_texts(b), c.lines) << "'" << c.text << "' wrap " << int(c.wrap) << " width " << c.width;
  }
}

TEST_F(TextLayer, SpacesEndingALineCountOnlyInTextThatIsNotWrapped) {
  const float hello = width_of("hello");
  // a space at the end of an unwrapped text counts: a text drawn after this one keeps its gap
  EXPECT_GT(width_of("hello "), hello + 2.0f);
  // in a wrapped text the spaces ending any line hang, the last line's too
  for (Wrap w : {Wrap::Word, Wrap::Glyph, Wrap::WordOrGlyph}) {
    Buffer end = lay_out("hello  \nhello\t", w, hello + 0.5f);
    ASSERT_EQ(end.lines().size(), 2u);
    EXPECT_FLOAT_EQ(end.lines()[0].width, hello) << int(w);
    EXPECT_FLOAT_EQ(end.lines()[1].width, hello) << int(w);
  }
  // a space the line was wrapped at hangs past the edge and does not count, and never forces a wrap
  Buffer b = lay_out("hello   world", Wrap::Word, hello + 0.5f);
  ASSERT_EQ(b.lines().size(), 2u);
  EXPECT_FLOAT_EQ(b.lines()[0].width, hello);
  EXPECT_EQ(line_texts(b)[0], "hello   ");
  // leading spaces are the writer's indent and count
  EXPECT_GT(width_of("  hello"), hello + 2.0f);
}

TEST_F(TextLayer, BaselineSitsInTheMiddleOfTheLeading) {
  Buffer b = lay_out("Hg\nHg", Wrap::None, std::nullopt);
  ASSERT_EQ(b.lines().size(), 2u);
  const FaceMetrics m = fonts_->face_metrics(0);
  const float above = (25.0f - (m.ascent + m.descent) * 20.0f) / 2.0f + m.ascent * 20.0f;
  EXPECT_FLOAT_EQ(b.lines()[0].line_top, 0.0f);
  EXPECT_FLOAT_EQ(b.lines()[0].line_y, above);
  EXPECT_FLOAT_EQ(b.lines()[0].line_height, 25.0f);
  EXPECT_FLOAT_EQ(b.lines()[1].line_top, 25.0f);
  EXPECT_FLOAT_EQ(b.lines()[1].line_y, 25.0f + above);
  EXPECT_FLOAT_EQ(b.height(), 50.0f);
  // Inter's ascent and descent nearly fill 1.25 em: the baseline is a little below 0.97 em
  EXPECT_GT(above, 0.95f * 20.0f);
  EXPECT_LT(above, 1.02f * 20.0f);
}

TEST_F(TextLayer, LinesBelowTheHeightAreNotLaidOut) {
  Buffer b = lay_out("a\nb\nc\nd\ne", Wrap::None, std::nullopt, 62.5f);  // 2.5 lines of 25 px
  EXPECT_EQ(b.lines().size(), 3u);
}

TEST_F(TextLayer, RichTextKeepsEachPiecesSizeColourAndFace) {
  Buffer b(Metrics{20.0f, 25.0f});
  Attrs big = inter(600);
  big.metrics = Metrics{40.0f, 50.0f};
  big.color = Color::rgba(255, 0, 0, 255);
  const RichPiece pieces[] = {{"ab", inter()}, {"CD", big}, {"ef", inter(400, Style::Italic)}};
  b.set_rich_text(pieces, inter());
  b.shape(*fonts_);
  EXPECT_EQ(b.text(), "abCDef");
  ASSERT_EQ(b.lines().size(), 1u);
  const auto& l = b.lines()[0];
  ASSERT_EQ(l.glyphs.size(), 6u);
  EXPECT_FLOAT_EQ(l.line_height, 50.0f);  // the tallest piece decides the line box
  EXPECT_EQ(l.glyphs[0].font, 0u);
  EXPECT_EQ(l.glyphs[2].font, 2u);
  EXPECT_FLOAT_EQ(l.glyphs[2].font_size, 40.0f);
  EXPECT_EQ(l.glyphs[2].color, Color::rgba(255, 0, 0, 255));
  EXPECT_FALSE(l.glyphs[0].color.has_value());
  EXPECT_EQ(l.glyphs[4].font, 3u);
  for (std::size_t i = 1; i < l.glyphs.size(); ++i) EXPECT_GT(l.glyphs[i].x, l.glyphs[i - 1].x);
}

TEST_F(TextLayer, RewrappingReusesTheShapedText) {
  Buffer b = lay_out("one two three four", Wrap::Word, 1000);
  EXPECT_EQ(b.lines().size(), 1u);
  b.set_size(width_of("one two") + 0.5f, std::nullopt);
  b.shape(*fonts_);
  EXPECT_EQ(line_texts(b), (std::vector<std::string>{"one two ", "three ", "four"}));
  b.set_wrap(Wrap::None);
  b.shape(*fonts_);
  EXPECT_EQ(b.lines().size(), 1u);
}

TEST_F(TextLayer, BrokenInputNeverLeavesTheText) {
  // invalid UTF-8, a lone continuation byte, a truncated sequence, a NUL and controls; and the inputs on
  // which the line breaker itself would end the program: a three-byte lead with two bytes that can follow
  // nothing, and regional indicators after another character
  for (const std::string& text :
       {std::string("a\xff\x80 b\xe2\x82") + std::string(1, '\0') + "\t\x01z\xf0\x9f",
        std::string(1, '\0') + "\xef\xff\xff", std::string("word \xef\xff\xff word"),
        // a flag after a letter, flags in a row, and half a flag after a broken byte
        std::string("a\U0001F1FA\U0001F1F8 b"), std::string("\U0001F1FD\U0001F1FD\U0001F1FD"),
        std::string("\x8d\U0001F1FD"),
        // U+FFFF, which the line breaker takes for the end of the text, before a stray byte and alone
        std::string("ORVL Mir\xef\xbf\xbf\xbd"), std::string("a\xef\xbf\xbf b")}) {
    Buffer b = lay_out(text, Wrap::Glyph, 5.0f);
    ASSERT_FALSE(b.lines().empty());
    for (const auto& l : b.lines())
      for (const auto& g : l.glyphs) {
        EXPECT_LE(g.start, g.end);
        EXPECT_LE(g.end, text.size());
      }
  }
}

// The visual order of a line as the text of its clusters, left to right.
std::vector<std::string> visual_clusters(const Buffer& b) {
  std::vector<std::string> out;
  for (const auto& g : b.lines()[0].glyphs) out.emplace_back(b.text().substr(g.start, g.end - g.start));
  return out;
}

TEST_F(TextLayer, RightToLeftRunsAreReorderedForDisplay) {
  // Hebrew has no embedded face, so its letters are missing-glyph boxes; their order still shows
  const char* shin = "\u05E9";
  const char* lamed = "\u05DC";
  struct Case {
    std::string text;
    std::vector<std::string> visual;
  } cases[] = {
      // left-to-right paragraph: the Hebrew word is reversed in place, the spaces stay left-to-right
      {std::string("ab ") + shin + lamed + " cd", {"a", "b", " ", lamed, shin, " ", "c", "d"}},
      // right-to-left paragraph (its first strong letter is Hebrew): the whole line runs right to left,
      // yet a number inside it still reads left to right
      {std::string(shin) + lamed + " 12", {"1", "2", " ", lamed, shin}},
      {"plain 12", {"p", "l", "a", "i", "n", " ", "1", "2"}},
  };
  for (const auto& c : cases) {
    Buffer b = lay_out(c.text, Wrap::None, std::nullopt);
    EXPECT_EQ(visual_clusters(b), c.visual) << c.text;
    float x = -1;
    for (const auto& g : b.lines()[0].glyphs) {
      EXPECT_GT(g.x, x);  // positions follow the visual order
      x = g.x;
    }
  }
  // a wrapped right-to-left line does not start with the space it was wrapped at
  std::string rtl = std::string(shin) + lamed + shin + " " + lamed + shin + lamed;
  Buffer b = lay_out(rtl, Wrap::Word, width_of(std::string(shin) + lamed + shin) + 0.5f);
  ASSERT_EQ(b.lines().size(), 2u);
  EXPECT_FLOAT_EQ(b.lines()[0].width, width_of(std::string(shin) + lamed + shin));
  EXPECT_EQ(b.text().substr(b.lines()[0].glyphs.front().start, 1), " ");  // the hanging space, on the left...
  EXPECT_FLOAT_EQ(b.lines()[0].glyphs[1].x, 0.0f);                        // ...taking no room
}

TEST_F(TextLayer, StackedMarksFormOneCluster) {
  std::string text = "x";
  for (int i = 0; i < 5000; ++i) text += "\xcc\x81";  // combining acute accents on one letter
  text += " y";
  Buffer b = lay_out(text, Wrap::Glyph, 1.0f);
  ASSERT_EQ(b.lines().size(), 2u);  // the letter with its marks cannot be split; the space hangs
  for (const auto& g : b.lines()[0].glyphs) {
    if (g.whitespace) continue;
    EXPECT_EQ(g.start, 0u);
    EXPECT_EQ(g.end, text.size() - 2);
  }
}

TEST_F(TextLayer, PhysicalPositionsUseQuarterPixels) {
  struct Case {
    float x;
    int32_t px;
    uint8_t bin;
  } cases[] = {{0.0f, 0, 0}, {0.25f, 0, 1}, {0.3f, 0, 1}, {0.74f, 0, 3}, {0.9f, 1, 0}, {-0.25f, -1, 3}, {10.5f, 10, 2}};
  for (const auto& c : cases) {
    LayoutGlyph g;
    g.x = c.x;
    g.font_size = 14.0f;
    const PhysicalGlyph p = g.physical(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(p.x, c.px) << c.x;
    EXPECT_EQ(p.key.x_bin, c.bin) << c.x;
  }
  LayoutGlyph g;
  g.x = 1.0f;
  g.y = 2.4f;
  g.font_size = 10.0f;
  const PhysicalGlyph p = g.physical(100.0f, 50.0f, 2.0f);
  EXPECT_EQ(p.x, 102);
  EXPECT_EQ(p.y, 55);  // 50 + 4.8, whole pixels
  EXPECT_EQ(p.key.font_size(), 20.0f);
}

// Pen positions are integers: an origin far outside any window stops at +-2e9, and NaN gives 0, instead
// of an undefined float-to-integer conversion.
TEST_F(TextLayer, PhysicalPositionsOfNonFiniteOriginsAreDefined) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float ox, oy;
    int32_t px, py;
  } cases[] = {{nan, nan, 0, 0}, {inf, -inf, 2'000'000'000, -2'000'000'000}, {3e38f, -3e38f, 2'000'000'000, -2'000'000'000}};
  for (const auto& c : cases) {
    LayoutGlyph g;
    g.x = 1.0f;
    g.font_size = 14.0f;
    const PhysicalGlyph p = g.physical(c.ox, c.oy, 1.0f);
    EXPECT_EQ(p.x, c.px) << c.ox;
    EXPECT_EQ(p.y, c.py) << c.oy;
    EXPECT_LT(p.key.x_bin, kSubpixelBins) << c.ox;
  }
}

TEST_F(TextLayer, GlyphImages) {
  Buffer b = lay_out("A g", Wrap::None, std::nullopt);
  const auto& gs = b.lines()[0].glyphs;
  ASSERT_EQ(gs.size(), 3u);
  GlyphCache cache;
  const PhysicalGlyph a = gs[0].physical(0, 0, 1);
  const auto& img = cache.get_image(*fonts_, a.key);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->content, GlyphContent::Mask);
  EXPECT_EQ(img->data.size(), std::size_t{img->width} * img->height);
  EXPECT_GE(img->top, 13);  // cap height of Inter at 20 px is about 14.5 px
  EXPECT_LE(img->top, 16);
  EXPECT_FALSE(cache.get_image(*fonts_, gs[1].physical(0, 0, 1).key).has_value());  // a space has no ink
  const auto& g = cache.get_image(*fonts_, gs[2].physical(0, 0, 1).key);
  ASSERT_TRUE(g.has_value());
  EXPECT_GT(static_cast<int>(g->height) - g->top, 3);  // the descender hangs below the baseline
  EXPECT_EQ(cache.size(), 3u);

  CacheKey shifted = a.key;
  shifted.x_bin = 2;
  EXPECT_NE(cache.rasterize(*fonts_, shifted)->data, img->data);
  CacheKey slanted = a.key;
  slanted.flags = kFakeItalic;
  EXPECT_NE(cache.rasterize(*fonts_, slanted)->data, img->data);
  for (float bad : {0.0f, -3.0f, NAN, 1e9f}) {
    CacheKey k = a.key;
    k.size_bits = std::bit_cast<uint32_t>(bad);
    EXPECT_FALSE(cache.rasterize(*fonts_, k).has_value()) << bad;
  }
  CacheKey missing_face = a.key;
  missing_face.font = 99;
  EXPECT_FALSE(cache.rasterize(*fonts_, missing_face).has_value());

  GlyphCache lcd(GlyphCacheOptions{.subpixel_masks = true});
  const auto sub = lcd.rasterize(*fonts_, a.key);
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->content, GlyphContent::SubpixelMask);
  EXPECT_EQ(sub->data.size(), std::size_t{sub->width} * sub->height * 4);
}

TEST_F(TextLayer, ItalicWithoutAnItalicFaceIsSlanted) {
  Buffer b(Metrics{20.0f, 30.0f});
  Attrs mono;
  mono.family = "Fira Mono";
  mono.style = Style::Italic;
  b.set_text("x", mono);
  b.shape(*fonts_);
  ASSERT_EQ(b.lines()[0].glyphs.size(), 1u);
  EXPECT_EQ(b.lines()[0].glyphs[0].font, 7u);
  EXPECT_TRUE(b.lines()[0].glyphs[0].fake_italic);
  EXPECT_EQ(b.lines()[0].glyphs[0].physical(0, 0, 1).key.flags, kFakeItalic);
  b.set_text("x", inter(400, Style::Italic));  // a real italic face is not slanted again
  b.shape(*fonts_);
  EXPECT_FALSE(b.lines()[0].glyphs[0].fake_italic);
}

}  // namespace
