# The CPU-path choice's sources, as absolute paths: read by this folder's CMakeLists.txt and by the fuzz
# tree (fuzz/), whose picture decoders make the same choice.
set(ORVL_PLATFORM_CPU_PATH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/cpu_path.cpp)
