# The library's sources on this system, as absolute paths: read by this folder's CMakeLists.txt and by the
# fuzz tree (fuzz/), which builds the same code with clang.
set(ORVL_PLATFORM_TEXT_SOURCES font_system.cpp buffer.cpp glyph_cache.cpp marks.cpp shown_text.cpp line_breaks.cpp)
if(WIN32)
  list(APPEND ORVL_PLATFORM_TEXT_SOURCES system_fonts_win32.cpp line_breaks_win32.cpp character_classes_win32.cpp)
else()
  list(APPEND ORVL_PLATFORM_TEXT_SOURCES system_fonts_fontconfig.cpp line_breaks_unibreak.cpp
                                         character_classes_icu.cpp)
endif()
list(TRANSFORM ORVL_PLATFORM_TEXT_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/)
