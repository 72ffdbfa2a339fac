# The library's sources on this system, as absolute paths: read by this folder's CMakeLists.txt and by the
# fuzz tree (fuzz/), which builds the same code with clang.
set(ORVL_PLATFORM_FS_SOURCES fs.cpp file_faults.cpp)
if(WIN32)
  list(APPEND ORVL_PLATFORM_FS_SOURCES fs_win32.cpp)
else()
  list(APPEND ORVL_PLATFORM_FS_SOURCES fs_posix.cpp)
endif()
list(TRANSFORM ORVL_PLATFORM_FS_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/)
