# The CPU rasteriser beside FreeType's smooth rasteriser on the same outlines.
orvl_require_modules(ORVL_RASTER_BENCH_DEPS DEBIAN libfreetype-dev MODULES freetype2)
add_executable(orvl_raster_bench ${CMAKE_CURRENT_LIST_DIR}/render_raster_bench.cpp)
orvl_warnings(orvl_raster_bench)
target_link_libraries(orvl_raster_bench PRIVATE orvl_gpu_raster PkgConfig::ORVL_RASTER_BENCH_DEPS benchmark::benchmark)
