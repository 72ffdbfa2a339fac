#pragma once
// The font database: faces added from memory (the program's own) and, optionally, the system's faces
// (fontconfig's on Linux, the fonts folder's on Windows). Matching prefers an added face over any system face of the same family; a character
// the chosen face lacks is looked for in the other added faces, then in the system's faces.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvl/platform/text/types.hpp"

namespace orvl::platform::text {

struct FontSystemOptions {
  bool system_fonts = true;  // false: only faces added with add_font_data exist (tests, reproducible output)
};

struct FaceInfo {
  FontId id = 0;
  std::string family;          // typographic family name ("Inter", not "Inter Medium")
  uint16_t weight = 400;       // OS/2 weight class
  Style style = Style::Normal;
  uint16_t stretch = 100;
  bool embedded = false;       // added from memory rather than found on the system
  bool color = false;          // carries colour glyph images (bitmap emoji)
};

// Per-em vertical metrics of a face (multiply by the font size for pixels); descent is positive downwards.
struct FaceMetrics {
  float ascent = 0.8f;
  float descent = 0.2f;
  float line_gap = 0.0f;
};

class FontSystem {
 public:
  explicit FontSystem(FontSystemOptions options = {});
  ~FontSystem();
  FontSystem(FontSystem&&) noexcept;
  FontSystem& operator=(FontSystem&&) noexcept;
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  // Adds every face of a font file or collection held in `bytes` (the system keeps the bytes).
  // Returns the new faces' ids; empty when the bytes are no font.
  std::vector<FontId> add_font_data(std::vector<uint8_t> bytes);

  // The face that best serves `attrs`: an added face of the family first (CSS font matching on style,
  // then weight), else a system face; none only when no face at all is known.
  [[nodiscard]] std::optional<FontId> match(const Attrs& attrs);

  // The face to draw `cp` with when `primary` was matched for `attrs`: primary when it has the
  // character, else the best added face that has it, else a system face that has it; primary again
  // when nothing has it (its missing-glyph box is drawn).
  FontId face_for_char(FontId primary, char32_t cp, const Attrs& attrs);

  // Makes the fonts of `folder` (UTF-8) alone stand for the system's, so that a test knows what the system
  // has. Called before the first lookup; with system fonts off it changes nothing.
  void use_system_fonts_folder(std::string folder);

  bool has_char(FontId face, char32_t cp);
  const FaceInfo& face_info(FontId face) const;
  FaceMetrics face_metrics(FontId face);
  std::size_t face_count() const;
  // How many times the system's fonts were searched for a character the added faces lack. A character
  // no face has is remembered as such, so this grows at most once per distinct character.
  std::size_t character_searches() const;
  bool system_fonts() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvl::platform::text
