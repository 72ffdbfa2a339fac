# The library's sources on this system, as absolute paths: read by this folder's CMakeLists.txt and by the
# fuzz tree (fuzz/), which builds the same code with clang.
set(ORVL_PLATFORM_STRINGS_SOURCES utf8.cpp ascii_case.cpp trim.cpp utf8_path.cpp)
if(WIN32)
  list(APPEND ORVL_PLATFORM_STRINGS_SOURCES system_text_win32.cpp)
else()
  list(APPEND ORVL_PLATFORM_STRINGS_SOURCES system_text_posix.cpp)
endif()
list(TRANSFORM ORVL_PLATFORM_STRINGS_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/)
