/*
 * Lists the font files linked into the program, which new_text_engine adds to its font system. The
 * ORVL_FONT macro declares each font's byte array and size as C-linkage symbols defined by the
 * build, and embedded_fonts pairs each one with its file name, family, weight and italic flag.
 */
#include "orvl_gpu/text/embedded_fonts.hpp"

#include <array>
#include <cstddef>

// Defined by the build, one pair per file under assets/fonts (see cmake/text.cmake).
#define ORVL_FONT(sym)                              \
  extern "C" const unsigned char sym[];             \
  extern "C" const std::size_t sym##_size;
ORVL_FONT(orvl_font_inter_regular)
ORVL_FONT(orvl_font_inter_medium)
ORVL_FONT(orvl_font_inter_semibold)
ORVL_FONT(orvl_font_inter_italic)
ORVL_FONT(orvl_font_inter_medium_italic)
ORVL_FONT(orvl_font_noto_sans_regular)
ORVL_FONT(orvl_font_noto_sans_medium)
ORVL_FONT(orvl_font_fira_mono_medium)
#undef ORVL_FONT

namespace orvl {

std::span<const EmbeddedFont> embedded_fonts() {
  // A function-local static is built on the first call and lives until exit, so the returned span
  // stays valid. Its rows cover every face map_face can pick: Inter at 400 to 600 upright and 400
  // to 500 italic, Noto Sans at 400 to 500, and Fira Mono only at 500.
  static const std::array<EmbeddedFont, 8> fonts{{
      {"Inter-Regular.ttf", "Inter", 400, false, {orvl_font_inter_regular, orvl_font_inter_regular_size}},
      {"Inter-Medium.ttf", "Inter", 500, false, {orvl_font_inter_medium, orvl_font_inter_medium_size}},
      {"Inter-SemiBold.ttf", "Inter", 600, false, {orvl_font_inter_semibold, orvl_font_inter_semibold_size}},
      {"Inter-Italic.ttf", "Inter", 400, true, {orvl_font_inter_italic, orvl_font_inter_italic_size}},
      {"Inter-MediumItalic.ttf", "Inter", 500, true,
       {orvl_font_inter_medium_italic, orvl_font_inter_medium_italic_size}},
      {"NotoSans-Regular.ttf", "Noto Sans", 400, false,
       {orvl_font_noto_sans_regular, orvl_font_noto_sans_regular_size}},
      {"NotoSans-Medium.ttf", "Noto Sans", 500, false, {orvl_font_noto_sans_medium, orvl_font_noto_sans_medium_size}},
      {"FiraMono-Medium.ttf", "Fira Mono", 500, false, {orvl_font_fira_mono_medium, orvl_font_fira_mono_medium_size}},
  }};
  return fonts;
}

}  // namespace orvl
