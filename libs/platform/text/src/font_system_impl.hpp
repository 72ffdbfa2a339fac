#pragma once
// What the font database keeps per face; shared by the shaper and the rasteriser.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvl/platform/text/font_system.hpp"

namespace orvl::platform::text {

// The system's font database, kept by the file that reads it (system_fonts_*.cpp, one per system).
struct SystemCoverage;
// Whether the system's fonts can be searched at all.
bool system_fonts_available();
// A font file (UTF-8 path) mapped into memory; null when it cannot be read.
hb_blob_t* map_font_file(const std::string& path);

struct LoadedFace {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;  // scaled to units per em: positions come back in font units
  hb_blob_t* blob = nullptr;  // system faces: the mapped file FreeType reads
  unsigned upem = 1000;
};

struct FaceEntry {
  FaceInfo info;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // added faces: the file in memory
  std::string path;                                   // system faces: the file, opened on first use
  int index = 0;                                      // face index in a collection
  LoadedFace loaded;
  bool tried = false;  // loading was attempted (a failed system face stays unusable)
  FaceMetrics metrics;
};

// How well a face serves `attrs` by CSS font matching (stretch, then style, then weight): lower is better.
std::tuple<long, int, long> match_rank(const Attrs& attrs, const FaceInfo& face);

struct FontSystem::Impl {
  FT_Library library = nullptr;
  bool system_fonts = true;
  std::string system_fonts_folder;  // empty: the system's own
  std::vector<FaceEntry> faces;
  std::unordered_map<std::string, FontId> system_by_file;  // "path#index" -> id
  std::map<std::tuple<std::string, uint16_t, Style, uint16_t>, std::optional<FontId>> match_cache;
  std::map<std::tuple<FontId, char32_t, uint16_t, Style>, FontId> fallback_cache;
  std::vector<FontId> recent_fallbacks;  // system faces that served missing characters, newest first
  // Characters no face at all has, whatever the primary face, weight or style: a text full of them (a
  // hostile description) then costs one hash lookup per character instead of a search of the system's fonts.
  std::unordered_set<char32_t> uncovered;
  // The system's fonts as the per-system file reads them, with every character some system face has; a
  // character outside that needs no search at all. Null until first needed.
  std::shared_ptr<SystemCoverage> system_coverage;
  std::size_t character_searches = 0;  // searches of the system's fonts for one character (counted for tests)

  ~Impl();
  // The face's FreeType and HarfBuzz objects, loading them on first use; null ft when the face is unusable.
  const LoadedFace& load(FontId id);
  std::optional<FontId> match_added(const Attrs& attrs) const;
  std::optional<FontId> match_system(const Attrs& attrs, std::optional<char32_t> must_have);
  FontId system_face(const std::string& path, int index);
  // False when no system face has `cp` (then searching for it is pointless).
  bool system_may_have(char32_t cp);
};

}  // namespace orvl::platform::text
