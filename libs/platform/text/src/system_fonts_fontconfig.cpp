// The system's fonts through fontconfig: which characters they cover, and the best face for a family,
// weight, style and width (or for one character the chosen face lacks).
#include <fontconfig/fontconfig.h>

#include "font_system_impl.hpp"

namespace orvl::platform::text {

// Owns one fontconfig configuration and one merged character set and frees both on destruction, so
// it cannot be copied; coverage() creates it once and shares it through a shared_ptr.
struct SystemCoverage {
  FcConfig* config = nullptr;  // null: fontconfig's own, the system's fonts
  FcCharSet* set = nullptr;    // every character some face has; null until first asked
  SystemCoverage() = default;
  SystemCoverage(const SystemCoverage&) = delete;
  SystemCoverage& operator=(const SystemCoverage&) = delete;
  ~SystemCoverage() {
    if (set) FcCharSetDestroy(set);
    if (config) FcConfigDestroy(config);
  }
};

namespace {

// Any style other than Italic or Oblique matches as roman.
int fc_slant(Style s) {
  switch (s) {
    case Style::Italic: return FC_SLANT_ITALIC;
    case Style::Oblique: return FC_SLANT_OBLIQUE;
    default: return FC_SLANT_ROMAN;
  }
}

// The fonts searched: fontconfig's own configuration, or one of only the fonts in the asked folder.
SystemCoverage& coverage(std::shared_ptr<SystemCoverage>& held, const std::string& folder) {
  // Built only on the first call: a later call returns the same configuration whatever folder it
  // passes. An empty folder leaves config null, so fontconfig uses its current default
  // configuration.
  if (!held) {
    held = std::make_shared<SystemCoverage>();
    if (!folder.empty()) {
      // The new configuration holds only the fonts added from this one folder.
      held->config = FcConfigCreate();
      FcConfigAppFontAddDir(held->config, reinterpret_cast<const FcChar8*>(folder.c_str()));
    }
  }
  return *held;
}

}  // namespace

bool system_fonts_available() { return FcInit(); }

hb_blob_t* map_font_file(const std::string& path) { return hb_blob_create_from_file_or_fail(path.c_str()); }

bool FontSystem::Impl::system_may_have(char32_t cp) {
  if (!system_fonts) return false;
  SystemCoverage& known = coverage(system_coverage, system_fonts_folder);
  // Filled on first need: an empty pattern lists every font, the object set asks only for
  // FC_CHARSET, and each face's set is merged in, so later calls are a single lookup.
  if (!known.set) {
    known.set = FcCharSetCreate();
    FcPattern* all = FcPatternCreate();
    FcObjectSet* wanted = FcObjectSetBuild(FC_CHARSET, nullptr);
    if (FcFontSet* set = FcFontList(known.config, all, wanted)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcCharSet* have = nullptr;
        // A face without a charset adds nothing.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &have) == FcResultMatch)
          FcCharSetMerge(known.set, have, nullptr);
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(all);
  }
  return FcCharSetHasChar(known.set, cp);
}

std::optional<FontId> FontSystem::Impl::match_system(const Attrs& attrs, std::optional<char32_t> must_have) {
  if (!system_fonts) return std::nullopt;
  FcConfig* const config = coverage(system_coverage, system_fonts_folder).config;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(attrs.family.c_str()));
  // attrs.weight is on the OpenType scale and is converted to fontconfig's own.
  FcPatternAddDouble(pat, FC_WEIGHT, FcWeightFromOpenTypeDouble(attrs.weight));
  FcPatternAddInteger(pat, FC_SLANT, fc_slant(attrs.style));
  FcPatternAddInteger(pat, FC_WIDTH, attrs.stretch);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcCharSet* cs = nullptr;
  // The one-character charset makes the sort prefer faces that cover it.
  if (must_have) {
    cs = FcCharSetCreate();
    FcCharSetAddChar(cs, *must_have);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
  }
  // Configuration substitutions come before the defaults fill in the rest, and both must be
  // applied before matching.
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  std::optional<FontId> out;
  FcResult result;
  // With no character, fontconfig's single best match is kept only if system_face could load it
  // with FreeType.
  if (!must_have) {
    if (FcPattern* m = FcFontMatch(config, pat, &result)) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        FontId id = system_face(reinterpret_cast<const char*>(file), index);
        if (faces[id].loaded.ft) out = id;
      }
      FcPatternDestroy(m);
    }
  } else if (FcFontSet* set = FcFontSort(config, pat, FcTrue, nullptr, &result)) {
    // the best-matching face that really has the character
    for (int i = 0; i < set->nfont && !out; ++i) {
      FcCharSet* have = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      // The sorted set runs from best to worst match. A face is taken only if its charset claims
      // the character and its FreeType character map gives a nonzero glyph, and the loop stops at
      // the first such face.
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &have) != FcResultMatch ||
          !FcCharSetHasChar(have, *must_have))
        continue;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      FontId id = system_face(reinterpret_cast<const char*>(file), index);
      if (faces[id].loaded.ft && FT_Get_Char_Index(faces[id].loaded.ft, *must_have) != 0) out = id;
    }
    FcFontSetDestroy(set);
  }
  if (cs) FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  // Every character search is counted, found or not.
  if (must_have) ++character_searches;
  return out;
}

}  // namespace orvl::platform::text
