/*
 * Keeps a table of font faces, added from bytes or opened from system files, and picks faces for
 * requested attributes and for characters a face lacks. Each face is an entry in Impl::faces whose
 * position is its FontId; load opens it once with FreeType and HarfBuzz and then fills its
 * description and metrics from the font's tables. match tries added faces of the family by
 * CSS-style rank, then a system search, then any usable added face, and caches the answer.
 * face_for_char goes from the primary face to other added faces, recent fallbacks and a system
 * search, and caches or records the outcome. Adding font data clears every cache.
 */
#include "orvl/platform/text/font_system.hpp"

#include "font_system_impl.hpp"
#include "orvl/platform/strings/ascii_case.hpp"

#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orvl::platform::text {

namespace {

// Maps an OS/2 width class 1 to 9 to a stretch percentage, e.g. class 3 gives 75; out-of-range
// classes give 100.
uint16_t stretch_from_width_class(unsigned width_class) {
  static constexpr uint16_t kPercent[] = {50, 62, 75, 87, 100, 112, 125, 150, 200};
  if (width_class < 1 || width_class > 9) return 100;
  return kPercent[width_class - 1];
}

// The first call, with no buffer, returns the name's length; the second fills a buffer one byte
// larger for the terminator, and resizing to the size written back drops that spare byte.
std::string name_from_table(hb_face_t* face, hb_ot_name_id_t id) {
  unsigned size = 0;
  hb_language_t en = hb_language_from_string("en", -1);
  unsigned len = hb_ot_name_get_utf8(face, id, en, nullptr, nullptr);
  // An absent name gives an empty string, which describe treats as a cue to try the next source.
  if (len == 0) return {};
  std::string out(len + 1, '\0');
  size = len + 1;
  hb_ot_name_get_utf8(face, id, en, &size, out.data());
  out.resize(size);
  return out;
}

// Fills a face's description from its tables.
void describe(FaceEntry& entry) {
  const LoadedFace& f = entry.loaded;
  hb_face_t* hbf = hb_font_get_face(f.hb);
  std::string family = name_from_table(hbf, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
  if (family.empty()) family = name_from_table(hbf, HB_OT_NAME_ID_FONT_FAMILY);
  if (family.empty() && f.ft->family_name) family = f.ft->family_name;
  entry.info.family = family;
  // Weight and style start from FreeType's style flags and are replaced by the OS/2 values when
  // that table is present and its version is not 0xffff.
  entry.info.weight = (f.ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  entry.info.style = (f.ft->style_flags & FT_STYLE_FLAG_ITALIC) ? Style::Italic : Style::Normal;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2)); os2 && os2->version != 0xffff) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) entry.info.weight = os2->usWeightClass;
    entry.info.stretch = stretch_from_width_class(os2->usWidthClass);
    // Bit 9 of fsSelection marks oblique and bit 0 italic; italic is tested last, so it wins when
    // both are set.
    if (os2->fsSelection & (1u << 9)) entry.info.style = Style::Oblique;
    if (os2->fsSelection & 1u) entry.info.style = Style::Italic;
  }
  entry.info.color = FT_HAS_COLOR(f.ft);
  hb_font_extents_t ext{};
  hb_font_get_h_extents(f.hb, &ext);
  const float upem = static_cast<float>(f.upem);
  // Values are per em, e.g. ascender 800 at 1000 units per em gives 0.8; when both ascender and
  // descender are zero the metrics keep their defaults.
  if (ext.ascender != 0 || ext.descender != 0) {
    entry.metrics.ascent = static_cast<float>(ext.ascender) / upem;
    entry.metrics.descent = static_cast<float>(-ext.descender) / upem;
    entry.metrics.line_gap = static_cast<float>(ext.line_gap) / upem;
  }
}

// Returns false with ft null when FreeType cannot open the face at entry.index; otherwise ft and
// hb read the same bytes.
bool open_face(FT_Library lib, FaceEntry& entry) {
  LoadedFace& f = entry.loaded;
  FT_Error err;
  hb_blob_t* blob;
  if (entry.bytes) {
    err = FT_New_Memory_Face(lib, entry.bytes->data(), static_cast<FT_Long>(entry.bytes->size()), entry.index, &f.ft);
    // The blob does not own the bytes; they stay alive through entry.bytes, which the entry keeps
    // for as long as the face.
    blob = hb_blob_create(reinterpret_cast<const char*>(entry.bytes->data()),
                          static_cast<unsigned>(entry.bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  } else {
    // Mapped once and read by both FreeType and HarfBuzz; the per-system mapping also reads any file name
    // the system allows, which FreeType's own file reading does not on Windows.
    blob = map_font_file(entry.path);
    if (!blob) return false;
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    err =
        FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), entry.index, &f.ft);
    // FreeType keeps reading the mapped memory, so the face holds its own reference in f.blob; the
    // local reference is released below.
    if (!err) f.blob = hb_blob_reference(blob);
  }
  if (err) {
    hb_blob_destroy(blob);
    f.ft = nullptr;
    return false;
  }
  // The HarfBuzz face takes its own blob reference, so the local one can be dropped right after.
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(entry.index));
  hb_blob_destroy(blob);
  // At least 1, so the divisions by upem in describe never divide by zero.
  f.upem = std::max(1u, hb_face_get_upem(face));
  f.hb = hb_font_create(face);
  hb_face_destroy(face);
  // Scale equals units per em, so HarfBuzz reports positions and extents in font units.
  hb_font_set_scale(f.hb, static_cast<int>(f.upem), static_cast<int>(f.upem));
  return true;
}

// Order in which faces of one family are tried for an asked style.
int style_rank(Style asked, Style have) {
  // Row is the asked style, column the face's; e.g. asked Italic ranks Italic 0, Oblique 1, Normal
  // 2.
  static constexpr int kRank[3][3] = {
      // have: Normal, Italic, Oblique
      {0, 2, 1},  // asked Normal
      {2, 0, 1},  // asked Italic
      {2, 1, 0},  // asked Oblique
  };
  return kRank[static_cast<int>(asked)][static_cast<int>(have)];
}

// CSS font matching on weight: lower rank is better.
long weight_rank(int asked, int have) {
  if (have == asked) return 0;
  if (asked >= 400 && asked <= 500) {
    if (have > asked && have <= 500) return have - asked;
    if (have < asked) return 1000 + (asked - have);
    return 3000 + (have - asked);
  }
  if (asked < 400) return have < asked ? asked - have : 2000 + (have - asked);
  return have > asked ? have - asked : 2000 + (asked - have);
}

// At or below 100 narrower faces come first, then wider; above 100 the reverse. Asked 100 ranks 87
// at 13 and 112 at 1012.
long stretch_rank(int asked, int have) {
  if (have == asked) return 0;
  if (asked <= 100) return have < asked ? asked - have : 1000 + (have - asked);
  return have > asked ? have - asked : 1000 + (asked - have);
}

}  // namespace

// The HarfBuzz font goes before the FreeType face, and the face before the blob whose memory it
// reads; the library goes last.
FontSystem::Impl::~Impl() {
  for (auto& f : faces) {
    if (f.loaded.hb) hb_font_destroy(f.loaded.hb);
    if (f.loaded.ft) FT_Done_Face(f.loaded.ft);
    if (f.loaded.blob) hb_blob_destroy(f.loaded.blob);
  }
  if (library) FT_Done_FreeType(library);
}

// An unknown id throws through at. Loading is tried once: a face that fails keeps ft null on every
// later call, and describe runs only after a successful open.
const LoadedFace& FontSystem::Impl::load(FontId id) {
  FaceEntry& e = faces.at(id);
  if (!e.tried) {
    e.tried = true;
    if (open_face(library, e)) describe(e);  // keeps id and embedded, fills the rest from the tables
  }
  return e.loaded;
}

// Tuples compare in order, so stretch decides first, then style, then weight.
std::tuple<long, int, long> match_rank(const Attrs& attrs, const FaceInfo& face) {
  return {stretch_rank(attrs.stretch, face.stretch), style_rank(attrs.style, face.style),
          weight_rank(attrs.weight, face.weight)};
}

// Only added faces whose family matches ignoring ASCII case are ranked; only a strictly lower rank
// replaces the best, so ties keep the earliest face.
std::optional<FontId> FontSystem::Impl::match_added(const Attrs& attrs) const {
  std::optional<FontId> best;
  std::tuple<long, int, long> best_rank{};
  for (const auto& f : faces) {
    if (!f.info.embedded || !equals_ignoring_ascii_case(f.info.family, attrs.family)) continue;
    const std::tuple<long, int, long> rank = match_rank(attrs, f.info);
    if (!best || rank < best_rank) {
      best = f.info.id;
      best_rank = rank;
    }
  }
  return best;
}

// The key is path and index, e.g. "a.ttf#0"; a repeated key returns the same id. The entry stays
// even if loading fails, so that file is not reopened.
FontId FontSystem::Impl::system_face(const std::string& path, int index) {
  const std::string key = path + "#" + std::to_string(index);
  if (auto it = system_by_file.find(key); it != system_by_file.end()) return it->second;
  FaceEntry e;
  e.path = path;
  e.index = index;
  e.info.id = static_cast<FontId>(faces.size());
  faces.push_back(std::move(e));
  const FontId id = faces.back().info.id;
  system_by_file.emplace(key, id);
  load(id);
  return id;
}

// Throws when FreeType cannot start; system fonts are searched only when both the options and the
// platform allow it.
FontSystem::FontSystem(FontSystemOptions options) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library)) throw std::runtime_error("FreeType could not be initialised");
  impl_->system_fonts = options.system_fonts && system_fonts_available();
}

FontSystem::~FontSystem() = default;
FontSystem::FontSystem(FontSystem&&) noexcept = default;
FontSystem& FontSystem::operator=(FontSystem&&) noexcept = default;

// Index -1 only probes how many faces the file holds. A face that fails to load is popped at once;
// being the last entry, its removal shifts no other id.
std::vector<FontId> FontSystem::add_font_data(std::vector<uint8_t> bytes) {
  // Shared so every face of a collection refers to one copy of the bytes.
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  std::vector<FontId> ids;
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(impl_->library, shared->data(), static_cast<FT_Long>(shared->size()), -1, &probe)) return ids;
  const long count = std::max<long>(1, probe->num_faces);
  FT_Done_Face(probe);
  for (long i = 0; i < count; ++i) {
    FaceEntry e;
    e.bytes = shared;
    e.index = static_cast<int>(i);
    e.info.embedded = true;
    e.info.id = static_cast<FontId>(impl_->faces.size());
    impl_->faces.push_back(std::move(e));
    const FontId id = impl_->faces.back().info.id;
    if (impl_->load(id).ft) {
      ids.push_back(id);
    } else {
      impl_->faces.pop_back();
    }
  }
  // A new face may match better or cover characters that earlier lookups missed, so all cached
  // answers are dropped.
  impl_->match_cache.clear();
  impl_->fallback_cache.clear();
  impl_->uncovered.clear();  // a new face may have them
  return ids;
}

std::optional<FontId> FontSystem::match(const Attrs& attrs) {
  auto key = std::make_tuple(attrs.family, attrs.weight, attrs.style, attrs.stretch);
  // A cached nullopt is returned too, so a failed match is not searched again until fonts are
  // added.
  if (auto it = impl_->match_cache.find(key); it != impl_->match_cache.end()) return it->second;
  std::optional<FontId> found = impl_->match_added(attrs);
  if (!found) found = impl_->match_system(attrs, std::nullopt);
  // The earliest added face that loaded wins.
  if (!found) {
    // nothing of that family: the first usable added face rather than no text at all
    for (const auto& f : impl_->faces)
      if (f.info.embedded && f.loaded.ft) {
        found = f.info.id;
        break;
      }
  }
  impl_->match_cache.emplace(std::move(key), found);
  return found;
}

void FontSystem::use_system_fonts_folder(std::string folder) {
  impl_->system_fonts_folder = std::move(folder);
  // Dropping the coverage makes it be built again for the new folder on next use.
  impl_->system_coverage.reset();
}

// Unknown ids give false; glyph index 0 means the face has no glyph for cp.
bool FontSystem::has_char(FontId face, char32_t cp) {
  if (face >= impl_->faces.size()) return false;
  const LoadedFace& f = impl_->load(face);
  return f.ft && FT_Get_Char_Index(f.ft, cp) != 0;
}

FontId FontSystem::face_for_char(FontId primary, char32_t cp, const Attrs& attrs) {
  if (has_char(primary, cp)) return primary;
  // Returns the primary for a character no face has, so the result can still lack cp.
  if (impl_->uncovered.contains(cp)) return primary;
  auto key = std::make_tuple(primary, cp, attrs.weight, attrs.style);
  if (auto it = impl_->fallback_cache.find(key); it != impl_->fallback_cache.end()) return it->second;
  // Another added face first (closest in style and weight), so the program's own faces win over the
  // system's; then the system's best face that has the character.
  std::optional<FontId> best;
  // Other added faces rank by style, then weight; stretch plays no part here.
  std::tuple<int, long> best_rank{};
  for (const auto& f : impl_->faces) {
    if (!f.info.embedded || f.info.id == primary || !f.loaded.ft || FT_Get_Char_Index(f.loaded.ft, cp) == 0) continue;
    std::tuple<int, long> rank{style_rank(attrs.style, f.info.style), weight_rank(attrs.weight, f.info.weight)};
    if (!best || rank < best_rank) {
      best = f.info.id;
      best_rank = rank;
    }
  }
  if (!best) {
    // A face that already served a neighbouring character usually has this one too (a word of another
    // script), and asking it is far cheaper than sorting the system's fonts again.
    for (FontId f : impl_->recent_fallbacks)
      if (has_char(f, cp)) {
        best = f;
        break;
      }
  }
  // The system search runs only when some system face may have cp.
  if (!best && impl_->system_may_have(cp)) {
    best = impl_->match_system(attrs, cp);
    if (best) {
      // Moves the face to the front, newest first, and keeps at most 8.
      auto& recent = impl_->recent_fallbacks;
      std::erase(recent, *best);
      recent.insert(recent.begin(), *best);
      if (recent.size() > 8) recent.pop_back();
    }
  }
  if (!best) {
    // Neither the primary, nor another added face, nor any system face has it: the same answer holds
    // for every primary, weight and style, so no later lookup searches again.
    impl_->uncovered.insert(cp);
    return primary;
  }
  // best is set here, so primary is never the result of value_or.
  const FontId out = best.value_or(primary);
  impl_->fallback_cache.emplace(key, out);
  return out;
}

const FaceInfo& FontSystem::face_info(FontId face) const { return impl_->faces.at(face).info; }

FaceMetrics FontSystem::face_metrics(FontId face) {
  // Unknown ids give default metrics; load comes first so describe has filled them.
  if (face >= impl_->faces.size()) return {};
  impl_->load(face);
  return impl_->faces[face].metrics;
}

std::size_t FontSystem::face_count() const { return impl_->faces.size(); }
std::size_t FontSystem::character_searches() const { return impl_->character_searches; }
bool FontSystem::system_fonts() const { return impl_->system_fonts; }

}  // namespace orvl::platform::text
