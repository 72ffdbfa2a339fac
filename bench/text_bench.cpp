// Laying out a catalog's worth of texts (200 strings of 5 to 200 characters) cold and from the layout
// cache, beside HarfBuzz shaping the same strings alone; and filling a glyph atlas, beside FreeType
// rendering the same glyphs alone; and a description of characters no installed font has.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvl_gpu/glyphs/glyph_atlas.hpp"
#include "orvl_gpu/text/embedded_fonts.hpp"
#include "orvl_gpu/text/text_engine.hpp"

namespace {

using namespace orvl;

// 200 texts like a catalog's names, versions, blurbs and descriptions; a fixed seed keeps runs comparable.
const std::vector<std::string>& catalog_texts() {
  static const std::vector<std::string> texts = [] {
    static const char* const words[] = {"Orbit", "studio", "sync", "your", "photos", "across", "devices", "with",
                                        "fast", "private", "backup", "v2.4.1", "Install", "update", "launcher",
                                        "music", "notes", "offline", "maps", "é", "Übersicht", "weather", "—",
                                        "widgets", "and", "themes", "Fast,", "simple.", "(beta)", "100%"};
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> len(5, 200);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) {
      const std::size_t target = static_cast<std::size_t>(len(rng));
      std::string s;
      while (s.size() < target) {
        if (!s.empty()) s += ' ';
        s += words[pick(rng)];
      }
      s.resize(target);
      while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();  // whole chars
      if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
      out.push_back(s);
    }
    return out;
  }();
  return texts;
}

// Every fourth text is a wrapped paragraph, as descriptions are; the rest single lines.
void lay_out_all(TextEngine& engine) {
  const auto& texts = catalog_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bool wrap = i % 4 == 0;
    const LayoutKey k = layout_text(engine, texts[i], 14.0f, i % 3 == 0 ? 600 : 400, FontFamily::Inter, false, wrap, 320.0f);
    benchmark::DoNotOptimize(layout_width(engine, k));
  }
}

TextEngine& shared_engine() {
  static TextEngine engine = new_text_engine(TextEngineOptions{.system_fonts = false});
  return engine;
}

void BM_LayoutCold(benchmark::State& state) {
  TextEngine& engine = shared_engine();
  for (auto _ : state) {
    engine.layouts.clear();
    lay_out_all(engine);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LayoutCold)->Unit(benchmark::kMicrosecond);

void BM_LayoutCached(benchmark::State& state) {
  TextEngine& engine = shared_engine();
  engine.layouts.clear();
  lay_out_all(engine);
  for (auto _ : state) {
    ++engine.frame;
    lay_out_all(engine);
    evict_stale_layouts(engine);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LayoutCached)->Unit(benchmark::kMicrosecond);

// HarfBuzz alone: the same strings shaped in one face, no font matching, breaking or wrapping.
void BM_HarfBuzzShapeOnly(benchmark::State& state) {
  const auto bytes = embedded_fonts()[0].bytes;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buf = hb_buffer_create();
  for (auto _ : state) {
    for (const auto& t : catalog_texts()) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, t.data(), static_cast<int>(t.size()), 0, static_cast<int>(t.size()));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(font, buf, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buf));
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_HarfBuzzShapeOnly)->Unit(benchmark::kMicrosecond);

// A hostile description: 6,000 distinct characters that no installed font has (unassigned code points of
// plane 4), laid out in the three styles a card uses, with the system's fonts on as in the launcher. Each
// iteration starts from a fresh font database, so every character is met for the first time.
std::string uncovered_description() {
  std::string s;
  for (char32_t cp = 0x40000; cp < 0x40000 + 6000; ++cp) {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

void BM_LayoutUncoveredCharacters(benchmark::State& state) {
  const std::string text = uncovered_description();
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<TextEngine>(new_text_engine(TextEngineOptions{.system_fonts = true}));
    state.ResumeTiming();
    for (const auto& [weight, italic] : {std::pair<uint16_t, bool>{400, false}, {600, false}, {400, true}}) {
      const LayoutKey k = layout_text(*engine, text, 14.0f, weight, FontFamily::Inter, italic, true, 320.0f);
      benchmark::DoNotOptimize(layout_width(*engine, k));
    }
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 3 * 6000);
}
BENCHMARK(BM_LayoutUncoveredCharacters)->Unit(benchmark::kMillisecond);

// One letter followed by a run of combining marks (U+0301) as long as the argument (50,000: a 100 KB
// catalog description). Shaping cost grows with the square of a run's length, so the engine shapes only
// what a screen can show: at most 30 marks on one letter.
void BM_LayoutCombiningRun(benchmark::State& state) {
  std::string text = "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\xcc\x81";
  TextEngine& engine = shared_engine();
  for (auto _ : state) {
    engine.layouts.clear();
    const LayoutKey k = layout_text(engine, text, 13.0f, 400, FontFamily::NotoSans, false, true, 500.0f);
    benchmark::DoNotOptimize(layout_width(engine, k));
  }
}
BENCHMARK(BM_LayoutCombiningRun)->Arg(1024)->Arg(50000)->Unit(benchmark::kMillisecond);

// The glyphs a full atlas holds: printable ASCII in Inter at interface sizes and every subpixel position.
std::vector<ptext::CacheKey> atlas_glyphs(TextEngine& engine) {
  std::string ascii;
  for (char c = 33; c < 127; ++c) ascii += c;
  std::vector<ptext::CacheKey> keys;
  for (float size : {11.0f, 12.0f, 13.0f, 14.0f, 16.0f, 18.0f, 20.0f, 24.0f, 28.0f, 32.0f}) {
    const LayoutKey k = layout_text(engine, ascii, size, 400, FontFamily::Inter, false, false, 0.0f);
    for (const auto& g : find_layout(engine, k)->buffer.lines()[0].glyphs)
      for (uint8_t bin = 0; bin < ptext::kSubpixelBins; ++bin) {
        ptext::CacheKey key = g.physical(0, 0, 1).key;
        key.x_bin = bin;
        keys.push_back(key);
      }
  }
  return keys;
}

// Rasterising and packing until the 512-pixel atlas reports full (a fresh glyph cache each time).
void BM_FillAtlas(benchmark::State& state) {
  TextEngine& engine = shared_engine();
  const auto keys = atlas_glyphs(engine);
  std::size_t placed = 0;
  for (auto _ : state) {
    GlyphAtlas atlas = new_glyph_atlas(kGlyphAtlasInitialSide);
    ptext::GlyphCache cache;
    placed = 0;
    for (const auto& k : keys) {
      const GlyphLookup l = get_glyph(atlas, k, engine.font_system, cache);
      if (l.kind == GlyphLookup::Kind::AtlasFull) break;
      ++placed;
    }
    benchmark::DoNotOptimize(atlas.pending_uploads.data());
  }
  state.counters["glyphs"] = static_cast<double>(placed);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(placed));
}
BENCHMARK(BM_FillAtlas)->Unit(benchmark::kMicrosecond);

// FreeType alone: loading and rendering the same glyphs, nothing kept.
void BM_FreeTypeRenderOnly(benchmark::State& state) {
  TextEngine& engine = shared_engine();
  auto keys = atlas_glyphs(engine);
  {  // as many as the atlas takes
    GlyphAtlas atlas = new_glyph_atlas(kGlyphAtlasInitialSide);
    ptext::GlyphCache cache;
    std::size_t n = 0;
    for (const auto& k : keys) {
      if (get_glyph(atlas, k, engine.font_system, cache).kind == GlyphLookup::Kind::AtlasFull) break;
      ++n;
    }
    keys.resize(n);
  }
  FT_Library lib;
  FT_Init_FreeType(&lib);
  const auto bytes = embedded_fonts()[0].bytes;
  FT_Face face;
  FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  for (auto _ : state) {
    for (const auto& k : keys) {
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(k.font_size() * 64.0f), 72, 72);
      FT_Vector delta{k.x_bin * 16, 0};
      FT_Set_Transform(face, nullptr, &delta);
      FT_Load_Glyph(face, k.glyph, FT_LOAD_TARGET_LIGHT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.counters["glyphs"] = static_cast<double>(keys.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
