// The system's fonts on Windows: the files of the fonts folder, read with FreeType. Windows offers no
// character-coverage query that holds for every face (and Wine's DirectWrite fallback finds no font at
// all), so on first need every face's character map is read once into ranges, and a character or family
// is then looked up in those.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "font_system_impl.hpp"
#include "orvl/platform/strings/ascii_case.hpp"

#include FT_TRUETYPE_TABLES_H

namespace orvl::platform::text {
namespace {

namespace fs = std::filesystem;

// Inclusive code point ranges, sorted and apart.
using Ranges = std::vector<std::pair<char32_t, char32_t>>;

bool covers(const Ranges& ranges, char32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const std::pair<char32_t, char32_t>& r) { return c < r.first; });
  return it != ranges.begin() && std::prev(it)->second >= cp;
}

void add(Ranges& ranges, char32_t cp) {
  if (!ranges.empty() && ranges.back().second + 1 == cp) {
    ranges.back().second = cp;
  } else {
    ranges.emplace_back(cp, cp);
  }
}

Ranges merged(Ranges all) {
  std::sort(all.begin(), all.end());
  Ranges out;
  for (const auto& r : all) {
    if (!out.empty() && r.first <= out.back().second + 1) {
      out.back().second = std::max(out.back().second, r.second);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace

struct SystemFace {
  std::string path;  // UTF-8
  int index = 0;
  FaceInfo info;  // family, weight, style and stretch as matching needs them
  Ranges chars;
};

struct SystemCoverage {
  std::vector<SystemFace> faces;
  Ranges all;  // every character some face has
};

namespace {

fs::path from_utf8(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

std::string to_utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

fs::path fonts_folder() {
  PWSTR folder = nullptr;
  fs::path out;
  if (SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder) == S_OK) out = folder;
  CoTaskMemFree(folder);
  return out;
}

bool is_font_file(const fs::path& file) {
  std::string ext = to_utf8(file.extension());
  return equals_ignoring_ascii_case(ext, ".ttf") || equals_ignoring_ascii_case(ext, ".otf") ||
         equals_ignoring_ascii_case(ext, ".ttc");
}

FaceInfo describe(FT_Face face) {
  FaceInfo info;
  if (face->family_name) info.family = face->family_name;
  info.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  info.style = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? Style::Italic : Style::Normal;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xffff) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) info.weight = os2->usWeightClass;
    if (os2->fsSelection & (1u << 9)) info.style = Style::Oblique;
    if (os2->fsSelection & 1u) info.style = Style::Italic;
  }
  return info;
}

// Every face of one font file that maps Unicode characters, with the characters it maps.
void scan_file(FT_Library library, const fs::path& file, std::vector<SystemFace>& out) {
  const std::string path = to_utf8(file);
  hb_blob_t* blob = map_font_file(path);
  if (!blob) return;
  unsigned size = 0;
  const auto* data = reinterpret_cast<const FT_Byte*>(hb_blob_get_data(blob, &size));
  long count = 1;
  for (long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), index, &face)) break;
    count = face->num_faces;
    if (FT_IS_SCALABLE(face) && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      SystemFace found{.path = path, .index = static_cast<int>(index), .info = describe(face), .chars = {}};
      FT_UInt glyph = 0;
      for (FT_ULong cp = FT_Get_First_Char(face, &glyph); glyph != 0; cp = FT_Get_Next_Char(face, cp, &glyph))
        add(found.chars, static_cast<char32_t>(cp));
      if (!found.chars.empty()) out.push_back(std::move(found));
    }
    FT_Done_Face(face);
  }
  hb_blob_destroy(blob);
}

SystemCoverage& coverage(std::shared_ptr<SystemCoverage>& held, FT_Library library, const std::string& asked) {
  if (held) return *held;
  held = std::make_shared<SystemCoverage>();
  const fs::path folder = asked.empty() ? fonts_folder() : from_utf8(asked);
  std::error_code ec;
  std::vector<fs::path> files;
  if (!folder.empty())
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (is_font_file(it->path())) files.push_back(it->path());
  std::sort(files.begin(), files.end());  // the same faces in the same order on every run
  for (const fs::path& file : files) scan_file(library, file, held->faces);
  Ranges all;
  for (const SystemFace& face : held->faces) all.insert(all.end(), face.chars.begin(), face.chars.end());
  held->all = merged(std::move(all));
  return *held;
}

}  // namespace

bool system_fonts_available() { return true; }

hb_blob_t* map_font_file(const std::string& path) {
  const HANDLE file = CreateFileW(from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  HANDLE mapping = nullptr;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (LONGLONG{1} << 31))
    mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);  // the mapping keeps the file open
  if (!mapping) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);  // and the view keeps the mapping
  if (!view) return nullptr;
  return hb_blob_create(static_cast<const char*>(view), static_cast<unsigned>(size.QuadPart), HB_MEMORY_MODE_READONLY,
                        view, [](void* v) { UnmapViewOfFile(v); });
}

bool FontSystem::Impl::system_may_have(char32_t cp) {
  if (!system_fonts) return false;
  return covers(coverage(system_coverage, library, system_fonts_folder).all, cp);
}

std::optional<FontId> FontSystem::Impl::match_system(const Attrs& attrs, std::optional<char32_t> must_have) {
  if (!system_fonts) return std::nullopt;
  const SystemCoverage& known = coverage(system_coverage, library, system_fonts_folder);
  if (must_have) ++character_searches;
  // The asked family first when it has the character; else the face closest in stretch, style and weight.
  const SystemFace* best = nullptr;
  std::tuple<bool, long, int, long> best_rank{};
  for (const SystemFace& face : known.faces) {
    const bool other_family = !equals_ignoring_ascii_case(face.info.family, attrs.family);
    if (must_have ? !covers(face.chars, *must_have) : other_family) continue;
    const auto [stretch, style, weight] = match_rank(attrs, face.info);
    const std::tuple<bool, long, int, long> rank{other_family, stretch, style, weight};
    if (!best || rank < best_rank) {
      best = &face;
      best_rank = rank;
    }
  }
  if (!best) return std::nullopt;
  const FontId id = system_face(best->path, best->index);
  if (!faces[id].loaded.ft || (must_have && FT_Get_Char_Index(faces[id].loaded.ft, *must_have) == 0))
    return std::nullopt;
  return id;
}

}  // namespace orvl::platform::text
