# Text layout, the glyph atlas and the eight embedded fonts.
add_library(orvl_gpu_text STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/text_engine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/embedded_fonts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/glyphs/glyph_atlas.cpp)
target_link_libraries(orvl_gpu_text PUBLIC orvl_gpu_base orvl_platform_text PRIVATE orvl_platform_strings)
orvl_warnings(orvl_gpu_text)
set(_orvl_fonts ${PROJECT_SOURCE_DIR}/assets/fonts)
orvl_embed(orvl_gpu_text orvl_font_inter_regular ${_orvl_fonts}/Inter-Regular.ttf)
orvl_embed(orvl_gpu_text orvl_font_inter_medium ${_orvl_fonts}/Inter-Medium.ttf)
orvl_embed(orvl_gpu_text orvl_font_inter_semibold ${_orvl_fonts}/Inter-SemiBold.ttf)
orvl_embed(orvl_gpu_text orvl_font_inter_italic ${_orvl_fonts}/Inter-Italic.ttf)
orvl_embed(orvl_gpu_text orvl_font_inter_medium_italic ${_orvl_fonts}/Inter-MediumItalic.ttf)
orvl_embed(orvl_gpu_text orvl_font_noto_sans_regular ${_orvl_fonts}/NotoSans-Regular.ttf)
orvl_embed(orvl_gpu_text orvl_font_noto_sans_medium ${_orvl_fonts}/NotoSans-Medium.ttf)
orvl_embed(orvl_gpu_text orvl_font_fira_mono_medium ${_orvl_fonts}/FiraMono-Medium.ttf)

orvl_test(orvl_gpu_text_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/text_engine_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/glyph_atlas_test.cpp
  LIBS orvl_gpu_text)
