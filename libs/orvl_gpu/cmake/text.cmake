# Text layout, the glyph atlas and the eight embedded fonts.
add_library(orvl_gpu_text STATIC ${ORVL_GPU_TEXT_SOURCES})
target_link_libraries(orvl_gpu_text PUBLIC orvl_gpu_base orvl_platform_text PRIVATE orvl_platform_strings)
orvl_warnings(orvl_gpu_text)
orvl_embed_fonts(orvl_gpu_text)

orvl_test(orvl_gpu_text_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/text_engine_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/glyph_atlas_test.cpp
  LIBS orvl_gpu_text)
