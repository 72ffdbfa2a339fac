# Text layout and glyph rasterisation beside raw HarfBuzz shaping and raw FreeType rendering.
orvl_require_modules(ORVL_TEXT_BENCH_DEPS DEBIAN libharfbuzz-dev libfreetype-dev MODULES harfbuzz freetype2)
add_executable(orvl_text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
orvl_warnings(orvl_text_bench)
target_link_libraries(orvl_text_bench PRIVATE orvl_gpu_text PkgConfig::ORVL_TEXT_BENCH_DEPS benchmark::benchmark)
