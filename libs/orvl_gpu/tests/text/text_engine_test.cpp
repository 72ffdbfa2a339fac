// The text engine with the embedded fonts only (system fonts off).

#include "orvl_gpu/text/text_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>

#include "orvl_gpu/text/embedded_fonts.hpp"

namespace orvl {
namespace {

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_ = new TextEngine(new_text_engine(TextEngineOptions{.system_fonts = false})); }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override {
    engine_->layouts.clear();
    engine_->frame = 0;
  }

  static float width(std::string_view text, float size = 14.0f, FontFamily family = FontFamily::Inter) {
    return layout_width(*engine_, layout_text(*engine_, text, size, 400, family, false, false, 0.0f));
  }
  static uint64_t lines(std::string_view text, float wrap_width, float size = 14.0f) {
    return layout_line_count(*engine_, layout_text(*engine_, text, size, 400, FontFamily::Inter, false, true, wrap_width));
  }
  static const CachedLayout& cached(const LayoutKey& key) {
    const CachedLayout* c = find_layout(*engine_, key);
    EXPECT_NE(c, nullptr);
    return *c;
  }

  static TextEngine* engine_;
};

TextEngine* Engine::engine_ = nullptr;

TEST(FaceMapping, WeightsAndItalicsLandOnEmbeddedFaces) {
  struct Case {
    uint16_t weight;
    FontFamily family;
    bool italic;
    std::string_view asked_family;
    uint16_t asked_weight;
    float line_factor;
  } cases[] = {
      {700, FontFamily::Inter, false, "Inter", 600, 1.25f},
      {700, FontFamily::Inter, true, "Inter", 500, 1.25f},
      {350, FontFamily::Inter, false, "Inter", 400, 1.25f},
      {450, FontFamily::Inter, false, "Inter", 500, 1.25f},
      {0, FontFamily::Inter, false, "Inter", 400, 1.25f},
      {551, FontFamily::Inter, false, "Inter", 600, 1.25f},
      {400, FontFamily::FiraMono, false, "Fira Mono", 500, 1.5f},
      {900, FontFamily::FiraMono, true, "Fira Mono", 500, 1.5f},
      {400, FontFamily::NotoSans, true, "Inter", 400, 1.5f},  // Noto Sans italic: Inter's italic
      {600, FontFamily::NotoSans, true, "Inter", 500, 1.5f},
      {600, FontFamily::NotoSans, false, "Noto Sans", 500, 1.5f},
  };
  for (const auto& c : cases) {
    const FaceChoice f = map_face(c.weight, c.family, c.italic);
    EXPECT_EQ(f.family, c.asked_family) << c.weight << " " << int(c.family) << " " << c.italic;
    EXPECT_EQ(f.weight, c.asked_weight) << c.weight << " " << int(c.family) << " " << c.italic;
    EXPECT_EQ(f.italic, c.italic);
    EXPECT_EQ(f.line_factor, c.line_factor);
  }
}

TEST(Quantize, SizesAndWrapWidths) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  struct Case {
    float in;
    uint32_t size, wrap;
  } cases[] = {
      {14.0f, 56, 57},    {14.1f, 56, 58},   {14.124f, 56, 58},  {14.126f, 57, 58}, {200.0f, 800, 801},
      {0.5f, 2, 5},       {0.0f, 0, 5},      {-3.0f, 0, 5},      {NAN, 0, 5},       {1e10f, kMax, kMax},
      {INFINITY, kMax, kMax}, {10.125f, 41, 42}, {0.625f, 3, 5},  {0.125f, 1, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quantize_font_size(c.in), c.size) << c.in;
    EXPECT_EQ(quantize_wrap_width(c.in), c.wrap) << c.in;
  }
}

TEST(EmbeddedFonts, EightFacesInLoadOrder) {
  const auto fonts = embedded_fonts();
  ASSERT_EQ(fonts.size(), 8u);
  ptext::FontSystem fs(ptext::FontSystemOptions{.system_fonts = false});
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const auto& f = fonts[i];
    EXPECT_EQ(f.bytes.size(), std::filesystem::file_size(std::string(ORVL_SOURCE_DIR) + "/assets/fonts/" +
                                                          std::string(f.file)));
    const auto ids = fs.add_font_data(std::vector<uint8_t>(f.bytes.begin(), f.bytes.end()));
    ASSERT_EQ(ids.size(), 1u) << f.file;
    EXPECT_EQ(ids[0], i);
    const auto& info = fs.face_info(ids[0]);
    EXPECT_EQ(info.family, f.family);
    EXPECT_EQ(info.weight, f.weight);
    EXPECT_EQ(info.style == ptext::Style::Italic, f.italic) << f.file;
  }
}

TEST_F(Engine, KeysQuantiseSoNearbySizesShareALayout) {
  const LayoutKey a = layout_text(*engine_, "Install", 14.0f, 500, FontFamily::Inter, false, false, 0.0f);
  const LayoutKey b = layout_text(*engine_, "Install", 14.1f, 500, FontFamily::Inter, false, false, 0.0f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash_layout_key(a), hash_layout_key(b));
  EXPECT_EQ(engine_->layouts.size(), 1u);
  EXPECT_EQ(a.size, 56u);
  // any other field makes another layout
  layout_text(*engine_, "Install", 14.0f, 600, FontFamily::Inter, false, false, 0.0f);
  layout_text(*engine_, "Install", 14.0f, 500, FontFamily::Inter, true, false, 0.0f);
  layout_text(*engine_, "Install", 14.0f, 500, FontFamily::NotoSans, false, false, 0.0f);
  layout_text(*engine_, "Install", 14.0f, 500, FontFamily::Inter, false, true, 100.0f);
  const StyledSpan span{0, 3, 0, 600, FontFamily::Inter, std::nullopt, 0};
  layout_text(*engine_, "Install", 14.0f, 500, FontFamily::Inter, false, false, 0.0f, std::span(&span, 1));
  EXPECT_EQ(engine_->layouts.size(), 6u);
  // the cached layout is the first one made for the key: 14.0 px, not 14.1
  EXPECT_EQ(cached(a).buffer.metrics().font_size, 14.0f);
}

// The hash a key carries from layout_text only speeds look-ups up: a hand-built key (hash not known)
// still finds the layout, and keys sharing a hash stay apart by their fields.
TEST_F(Engine, CarriedHashesNeitherSplitNorMergeKeys) {
  const LayoutKey k = layout_text(*engine_, "Install", 14.0f, 500, FontFamily::Inter, false, false, 0.0f);
  ASSERT_NE(k.hash, 0u);
  EXPECT_EQ(k.hash, hash_layout_key(k));
  const LayoutKey by_hand{"Install", {}, k.size, 0, 500, FontFamily::Inter, 0};
  EXPECT_EQ(by_hand, k);
  EXPECT_EQ(find_layout(*engine_, by_hand), find_layout(*engine_, k));
  EXPECT_NE(find_layout(*engine_, by_hand), nullptr);

  const LayoutKey other = layout_text(*engine_, "Update", 14.0f, 500, FontFamily::Inter, false, false, 0.0f);
  LayoutKey forged = other;
  forged.hash = k.hash;  // another text under the first one's hash
  EXPECT_NE(forged, k);
  std::unordered_map<LayoutKey, int, LayoutKeyHash> map;
  map.emplace(k, 1);
  map.emplace(forged, 2);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(k), 1);
  EXPECT_EQ(map.at(forged), 2);
  EXPECT_EQ(map.count(by_hand), 1u);
  // a same-text key under a different known hash is a changed key that was not reset: not equal
  LayoutKey stale = k;
  stale.hash = other.hash;
  EXPECT_NE(stale, k);
}

TEST_F(Engine, SpansCompareFieldByField) {
  const StyledSpan base{0, 3, 0, 600, FontFamily::Inter, std::array<uint8_t, 4>{1, 2, 3, 4}, 0};
  StyledSpan other = base;
  EXPECT_TRUE(spans_equal(std::span(&base, 1), std::span(&other, 1)));
  other.color = std::array<uint8_t, 4>{1, 2, 3, 5};
  EXPECT_FALSE(spans_equal(std::span(&base, 1), std::span(&other, 1)));
  other = base;
  other.end = 4;
  EXPECT_FALSE(spans_equal(std::span(&base, 1), std::span(&other, 1)));
  EXPECT_FALSE(spans_equal(std::span(&base, 1), {}));
}

TEST_F(Engine, MeasurementWithoutALayout) {
  LayoutKey never;
  never.text = "never laid out";
  never.size = 56;
  EXPECT_EQ(layout_width(*engine_, never), 0.0f);
  EXPECT_EQ(layout_line_count(*engine_, never), 1u);
  EXPECT_EQ(find_layout(*engine_, never), nullptr);
}

TEST_F(Engine, MeasurementTable) {
  const float word = width("Download");
  EXPECT_GT(word, 40.0f);
  EXPECT_LT(word, 90.0f);
  EXPECT_EQ(width(""), 0.0f);
  EXPECT_EQ(lines("", 100.0f), 1u);
  EXPECT_GT(width("Download", 28.0f), 1.9f * word);  // twice the size, about twice the width
  EXPECT_LT(width("Download", 28.0f), 2.1f * word);
  EXPECT_FLOAT_EQ(width("iiii", 14.0f, FontFamily::FiraMono), width("WWWW", 14.0f, FontFamily::FiraMono));
  EXPECT_LT(width("iiii"), width("WWWW"));
  struct Case {
    const char* text;
    float wrap_width;
    uint64_t lines;
  } cases[] = {
      {"Download Download Download", 3 * word + 20, 1},
      {"Download Download Download", 2 * word + 5, 2},  // the space between them fits, the third word not
      {"Download Download Download", word + 1, 3},
      {"Download Download Download", word, 3},  // exactly a word wide still fits a word per line
      {"Download\nDownload", 1000, 2},
      {"Download\n", 1000, 2},
      {"Download ", word + 0.25f, 1},  // a trailing space does not push the word onto a new line
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text, c.wrap_width), c.lines) << c.text << " @ " << c.wrap_width;
  // a wrapped text ending in a space is as wide as its word and stays wrapped by word
  const LayoutKey k = layout_text(*engine_, "Download ", 14.0f, 400, FontFamily::Inter, false, true, word + 0.25f);
  EXPECT_FLOAT_EQ(layout_width(*engine_, k), word);
  EXPECT_EQ(cached(k).buffer.wrap(), ptext::Wrap::Word);
}

// The measures handed back with the key are the cached layout's, whether the call laid the text out or
// found it.
TEST_F(Engine, MeasuredLayoutCarriesTheCachedMeasures) {
  const struct Case {
    const char* text;
    float size;
    bool wrap;
    float wrap_width;
  } cases[] = {{"Download", 14, false, 0},          {"", 14, false, 0},
               {"Download Download Download", 14, true, 90}, {"one\ntwo\nthree", 13, false, 0},
               {"Unusable size", -3, false, 0},     {"Huge", 5000, true, 40}};
  for (const Case& c : cases) {
    for (int call = 0; call < 2; ++call) {  // laid out, then found
      const MeasuredLayout m = layout_text_measured(*engine_, c.text, c.size, 500, FontFamily::Inter, false, c.wrap, c.wrap_width);
      EXPECT_EQ(m.key, layout_text(*engine_, c.text, c.size, 500, FontFamily::Inter, false, c.wrap, c.wrap_width)) << c.text;
      EXPECT_EQ(m.width, layout_width(*engine_, m.key)) << c.text << " call " << call;
      EXPECT_EQ(m.line_count, layout_line_count(*engine_, m.key)) << c.text << " call " << call;
    }
  }
  EXPECT_EQ(layout_text_measured(*engine_, "one\ntwo\nthree", 13, 500, FontFamily::Inter, false, false, 0).line_count, 3u);
}

TEST_F(Engine, WordsThatDoNotFitSwitchToGlyphWrapping) {
  const float w = std::max({width("Install"), width("Update"), width("Launch")});
  // every word narrower than the line: wrapped by word, lines end at spaces
  const LayoutKey by_word = layout_text(*engine_, "Install Update Launch", 14.0f, 400, FontFamily::Inter, false, true, w + 2);
  EXPECT_EQ(cached(by_word).buffer.wrap(), ptext::Wrap::Word);
  EXPECT_EQ(layout_line_count(*engine_, by_word), 3u);
  // one word wider than the line: the whole text is wrapped by glyph, and no line overruns
  const LayoutKey by_glyph =
      layout_text(*engine_, "Go Supercalifragilistic", 14.0f, 400, FontFamily::Inter, false, true, w + 2);
  const CachedLayout& c = cached(by_glyph);
  EXPECT_EQ(c.buffer.wrap(), ptext::Wrap::Glyph);
  EXPECT_GE(c.line_count, 3u);
  for (const auto& line : c.buffer.lines()) EXPECT_LE(line.width, w + 2 + 0.5f);
  EXPECT_LE(c.width, w + 2);
  // glyph wrapping fills lines: the first line holds more than "Go"
  EXPECT_GT(c.buffer.lines()[0].glyphs.size(), 3u);
}

TEST_F(Engine, CacheHitsRefreshOnlyThroughLayoutText) {
  engine_->frame = 5;
  const LayoutKey k = layout_text(*engine_, "Settings", 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
  const ptext::Buffer* first = &cached(k).buffer;
  engine_->frame = 7;
  const LayoutKey again = layout_text(*engine_, "Settings", 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
  EXPECT_EQ(&cached(again).buffer, first);  // served from the cache, not laid out again
  EXPECT_EQ(cached(k).last_used, 7u);
  engine_->frame = 8;
  layout_width(*engine_, k);
  layout_line_count(*engine_, k);
  EXPECT_EQ(cached(k).last_used, 7u);  // measuring does not count as use
}

TEST_F(Engine, EvictionDropsLayoutsUnusedForThreeFrames) {
  struct Case {
    uint64_t now;
    bool kept;
  } cases[] = {{7, true}, {8, true}, {9, true}, {10, false}};
  for (const auto& c : cases) {
    engine_->layouts.clear();
    engine_->frame = 7;
    const LayoutKey k = layout_text(*engine_, "Catalog", 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
    engine_->frame = c.now;
    evict_stale_layouts(*engine_);
    EXPECT_EQ(find_layout(*engine_, k) != nullptr, c.kept) << "frame " << c.now;
  }
  // a text laid out in every frame stays
  engine_->layouts.clear();
  for (uint64_t f = 0; f < 20; ++f) {
    engine_->frame = f;
    layout_text(*engine_, "Every frame", 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
    if (f < 3) layout_text(*engine_, "Early only", 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
    evict_stale_layouts(*engine_);
  }
  EXPECT_EQ(engine_->layouts.size(), 1u);
}

// The cache's index against a plain model, through insertions, evictions, copies and moves. The keys
// carry hand-picked hashes from a few values whose low bits agree, so that probe runs grow long, wrap
// around the table's end and lose entries from their middle: a slot not moved back after an eviction, or
// an index left pointing into a copied-from or moved-from map, shows as a key found wrong or not at all.
TEST(LayoutCacheIndex, FindsWhatAModelHolds) {
  std::mt19937 rng(7);
  const uint64_t hashes[] = {1, 17, 33, 15, 31, 47, 63, 0x100000001ull, 2, 18};
  std::map<std::string, float> model;
  LayoutCache cache;
  const auto key_of = [&](int id) {
    LayoutKey k{"text " + std::to_string(id), {}, 56, 0, 400, FontFamily::Inter, 0};
    k.hash = hashes[static_cast<std::size_t>(id) % std::size(hashes)];
    return k;
  };
  const auto check = [&](const LayoutCache& c, const std::string& when) {
    ASSERT_EQ(c.size(), model.size()) << when;
    for (int id = 0; id < 120; ++id) {
      const LayoutKey k = key_of(id);
      const CachedLayout* found = c.find(k);
      const auto it = model.find(k.text);
      ASSERT_EQ(found != nullptr, it != model.end()) << when << ": " << k.text;
      if (found != nullptr) {
        ASSERT_EQ(found->width, it->second) << when << ": " << k.text;
      }
    }
  };
  for (int round = 0; round < 40; ++round) {
    for (int n = 0; n < 12; ++n) {
      const LayoutKey k = key_of(static_cast<int>(rng() % 120));
      if (model.count(k.text) != 0) continue;
      const float width = static_cast<float>(rng() % 1000);
      CachedLayout layout{ptext::Buffer(ptext::Metrics{14, 17.5f}), 1, width, 0, {}};
      cache.insert(k, std::move(layout));
      model[k.text] = width;
    }
    check(cache, "after insertions, round " + std::to_string(round));
    const uint64_t drop = rng();
    const std::size_t erased = cache.erase_if(
        [&](const LayoutKey& k, const CachedLayout&) { return (std::hash<std::string>{}(k.text) ^ drop) % 3 == 0; });
    std::size_t dropped = 0;
    for (auto it = model.begin(); it != model.end();) {
      if ((std::hash<std::string>{}(it->first) ^ drop) % 3 == 0) {
        it = model.erase(it);
        ++dropped;
      } else {
        ++it;
      }
    }
    EXPECT_EQ(erased, dropped);
    check(cache, "after evictions, round " + std::to_string(round));
    if (round % 10 == 3) {
      const LayoutCache copy = cache;  // its own entries, indexed afresh
      cache.clear();
      check(copy, "a copy");
      cache = copy;
      check(cache, "assigned from a copy");
    }
    if (round % 10 == 7) {
      LayoutCache moved = std::move(cache);
      check(moved, "moved into");
      EXPECT_EQ(cache.find(key_of(0)), nullptr);  // NOLINT(bugprone-use-after-move): left empty
      cache = std::move(moved);
      check(cache, "moved back");
    }
  }
}

TEST_F(Engine, UnusableSizesGiveAnEmptyLayout) {
  const std::size_t glyphs_before = engine_->glyph_cache.size();
  for (float bad : {NAN, 0.0f, -14.0f, 0.1f, INFINITY, kMaxFontSizePx * 2, 1e30f}) {
    const LayoutKey k = layout_text(*engine_, "Hello", bad, 400, FontFamily::Inter, false, true, 100.0f);
    const CachedLayout& c = cached(k);
    EXPECT_EQ(c.width, 0.0f) << bad;
    EXPECT_EQ(c.line_count, 1u) << bad;
    for (const auto& line : c.buffer.lines()) EXPECT_TRUE(line.glyphs.empty()) << bad;
  }
  EXPECT_EQ(engine_->glyph_cache.size(), glyphs_before);
  EXPECT_GT(width("Hello", kMaxFontSizePx), 0.0f);  // the largest usable size still lays out
}

TEST_F(Engine, NotoSansItalicUsesInterItalicWithNotoLineHeight) {
  const LayoutKey k = layout_text(*engine_, "Phone", 20.0f, 400, FontFamily::NotoSans, true, false, 0.0f);
  const CachedLayout& c = cached(k);
  ASSERT_EQ(c.buffer.lines().size(), 1u);
  EXPECT_FLOAT_EQ(c.buffer.lines()[0].line_height, 30.0f);
  for (const auto& g : c.buffer.lines()[0].glyphs) EXPECT_EQ(g.font, 3u);  // Inter Italic
  const LayoutKey up = layout_text(*engine_, "Phone", 20.0f, 700, FontFamily::NotoSans, false, false, 0.0f);
  for (const auto& g : cached(up).buffer.lines()[0].glyphs) EXPECT_EQ(g.font, 6u);  // Noto Sans Medium
  const LayoutKey inter = layout_text(*engine_, "Phone", 20.0f, 400, FontFamily::Inter, false, false, 0.0f);
  EXPECT_FLOAT_EQ(cached(inter).buffer.lines()[0].line_height, 25.0f);
}

TEST(SpanPieces, CutInListOrder) {
  const StyledSpan bold{0, 5, 0, 600, FontFamily::Inter, std::nullopt, 0};
  const StyledSpan italic{3, 8, 0, 400, FontFamily::Inter, std::nullopt, 1};
  const StyledSpan past_end{8, 50, 0, 400, FontFamily::Inter, std::nullopt, 0};
  const StyledSpan inverted{6, 2, 0, 400, FontFamily::Inter, std::nullopt, 0};
  struct Case {
    std::vector<StyledSpan> spans;
    std::vector<SpanPiece> pieces;
  } cases[] = {
      {{bold, italic}, {{0, 5, 0}, {5, 8, 1}, {8, 10, std::nullopt}}},
      {{italic}, {{0, 3, std::nullopt}, {3, 8, 0}, {8, 10, std::nullopt}}},
      {{italic, bold}, {{0, 3, std::nullopt}, {3, 8, 0}, {8, 10, std::nullopt}}},  // bold lies behind the cursor
      {{past_end}, {{0, 8, std::nullopt}, {8, 10, 0}}},
      {{inverted}, {{0, 10, std::nullopt}}},
      {{}, {{0, 10, std::nullopt}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_span_pieces(10, c.spans), c.pieces);
  EXPECT_TRUE(cut_span_pieces(0, std::vector<StyledSpan>{bold}).empty());
}

TEST_F(Engine, SpansGiveTheirPiecesFaceColourAndSize) {
  const StyledSpan spans[] = {
      {0, 5, 0, 600, FontFamily::Inter, std::array<uint8_t, 4>{10, 20, 30, 40}, 0},
      {3, 8, 0, 400, FontFamily::Inter, std::nullopt, 1},
      {8, 9, 80, 400, FontFamily::FiraMono, std::nullopt, 0},  // 20 px Fira Mono
  };
  const LayoutKey k = layout_text(*engine_, "abcdefghij", 14.0f, 400, FontFamily::Inter, false, false, 0.0f, spans);
  const auto& line = cached(k).buffer.lines()[0];
  ASSERT_EQ(line.glyphs.size(), 10u);
  const ptext::FontId expect_font[] = {2, 2, 2, 2, 2, 3, 3, 3, 7, 0};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(line.glyphs[i].font, expect_font[i]) << i;
  EXPECT_EQ(line.glyphs[0].color, ptext::Color::rgba(10, 20, 30, 40));
  EXPECT_FALSE(line.glyphs[6].color.has_value());
  EXPECT_EQ(line.glyphs[8].font_size, 20.0f);
  EXPECT_FLOAT_EQ(line.line_height, 30.0f);  // the Fira Mono piece's 1.5 x 20 px
  // spans off character boundaries or past the text are cut back, never into a character
  const StyledSpan odd[] = {{1, 2, 0, 600, FontFamily::Inter, std::nullopt, 0}, {3, 99, 0, 500, FontFamily::Inter, std::nullopt, 0}};
  const LayoutKey u = layout_text(*engine_, "\xc3\xa9t\xc3\xa9", 14.0f, 400, FontFamily::Inter, false, false, 0.0f, odd);
  EXPECT_GT(layout_width(*engine_, u), 0.0f);
  for (const auto& g : cached(u).buffer.lines()[0].glyphs) EXPECT_NE(g.glyph_id, 0u);
}

// A catalog description of one letter under 100 KB of combining marks, or one far longer than any window
// shows, is shaped only as far as a screen can show it; the key keeps the whole text, so the next frame
// finds the layout again. Spans after a dropped run still land on their own characters.
TEST_F(Engine, OnlyWhatAScreenCanShowIsShaped) {
  std::string bomb = "a";
  for (int i = 0; i < 50000; ++i) bomb += "\xcc\x81";
  const LayoutKey k = layout_text(*engine_, bomb, 13.0f, 400, FontFamily::NotoSans, false, true, 400.0f);
  EXPECT_EQ(k.text.size(), bomb.size());
  EXPECT_EQ(cached(k).buffer.text(), bomb.substr(0, 1 + 2 * ptext::kMaxMarksPerCluster));
  EXPECT_EQ(layout_text(*engine_, bomb, 13.0f, 400, FontFamily::NotoSans, false, true, 400.0f), k);
  EXPECT_EQ(engine_->layouts.size(), 1u);

  std::string description;
  while (description.size() < 3 * ptext::kMaxShownChars) description += "Sync your photos. ";
  const LayoutKey d = layout_text(*engine_, description, 13.0f, 400, FontFamily::NotoSans, false, true, 400.0f);
  EXPECT_EQ(cached(d).buffer.text(), description.substr(0, ptext::kMaxShownChars));
  EXPECT_GT(layout_line_count(*engine_, d), 10u);

  std::string marked = "e";
  for (int i = 0; i < 40; ++i) marked += "\xcc\x81";
  marked += "xy";  // "x" at byte 81, "y" at 82
  const StyledSpan y_bold[] = {{82, 83, 0, 600, FontFamily::Inter, std::nullopt, 0}};
  const LayoutKey m = layout_text(*engine_, marked, 14.0f, 400, FontFamily::Inter, false, false, 0.0f, y_bold);
  const auto& glyphs = cached(m).buffer.lines()[0].glyphs;
  ASSERT_FALSE(glyphs.empty());
  EXPECT_EQ(glyphs.back().font, 2u);  // "y" in Inter SemiBold
  EXPECT_EQ(glyphs[glyphs.size() - 2].font, 0u);  // "x" in Inter Regular
}

// Texts from outside (catalog names and descriptions) can hold anything: random bytes, broken UTF-8,
// controls, spans off character boundaries, odd sizes. Layout must neither crash nor break its promises.
TEST_F(Engine, RandomInputKeepsTheLayoutsPromises) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "W", " ", "\n", "\r\n", "\t", "\xc3\xa9", "\xe2\x80\x94", "\xd7\xa9", "\xe0\xa4\x95",
                                "\xf0\x9f\x98\x80", "\xff", "\x80", "\xe2\x82", std::string(1, '\0'), "-", "\xe2\x80\x8b", "\xcc\x81"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), count(0, 40);
  std::uniform_real_distribution<float> size(-2.0f, 40.0f), wrap_w(-5.0f, 120.0f);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string text;
    for (std::size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    std::vector<StyledSpan> spans;
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
      StyledSpan sp;
      sp.start = rng() % (text.size() + 3);
      sp.end = rng() % (text.size() + 3);
      sp.size = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % 120);
      sp.weight = static_cast<uint16_t>(rng() % 1000);
      sp.family = static_cast<FontFamily>(rng() % 3);
      sp.italic = static_cast<uint8_t>(rng() % 2);
      spans.push_back(sp);
    }
    const float px = size(rng), ww = wrap_w(rng);
    const bool wrap = rng() % 2 == 0;
    const LayoutKey k = layout_text(*engine_, text, px, 400, static_cast<FontFamily>(rng() % 3), rng() % 2 == 0, wrap, ww, spans);
    const CachedLayout& c = cached(k);
    ASSERT_GE(c.line_count, 1u);
    ASSERT_TRUE(std::isfinite(c.width));
    ASSERT_GE(c.width, 0.0f);
    for (const auto& line : c.buffer.lines()) {
      for (const auto& g : line.glyphs) {
        ASSERT_LE(g.start, g.end);
        ASSERT_LE(g.end, text.size());
      }
      // once wrapped by glyph, only a single cluster wider than the line may overrun it
      if (wrap && c.buffer.wrap() == ptext::Wrap::Glyph && line.glyphs.size() > 1) {
        float widest = 0;
        for (const auto& g : line.glyphs) widest = std::max(widest, g.w);
        if (widest <= std::fmax(ww, 1.0f)) {
          EXPECT_LE(line.width, std::fmax(ww, 1.0f) + 0.5f) << iter;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvl
