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
#include <vector>

#include "orvl/platform/text/font_system.hpp"

namespace orvl::platform::text {

struct LoadedFace {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;  // scaled to units per em: positions come back in font units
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

struct FontSystem::Impl {
  FT_Library library = nullptr;
  bool system_fonts = true;
  std::vector<FaceEntry> faces;
  std::unordered_map<std::string, FontId> system_by_file;  // "path#index" -> id
  std::map<std::tuple<std::string, uint16_t, Style, uint16_t>, std::optional<FontId>> match_cache;
  std::map<std::tuple<FontId, char32_t, uint16_t, Style>, FontId> fallback_cache;
  std::vector<FontId> recent_fallbacks;  // system faces that served missing characters, newest first

  ~Impl();
  // The face's FreeType and HarfBuzz objects, loading them on first use; null ft when the face is unusable.
  const LoadedFace& load(FontId id);
  std::optional<FontId> match_added(const Attrs& attrs) const;
  std::optional<FontId> match_system(const Attrs& attrs, std::optional<char32_t> must_have);
  FontId system_face(const std::string& path, int index);
};

}  // namespace orvl::platform::text
