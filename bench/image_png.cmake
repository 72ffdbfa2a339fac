# Inflate against zlib and libdeflate, PNG decoding against libpng, libspng and stb_image.
orvl_require_package(ZLIB DEBIAN zlib1g-dev)
orvl_require_package(PNG DEBIAN libpng-dev)
orvl_require_modules(ORVL_BENCH_DEFLATE DEBIAN libdeflate-dev MODULES libdeflate)
orvl_require_modules(ORVL_BENCH_SPNG DEBIAN libspng-dev MODULES spng)
orvl_require_library(ORVL_BENCH_STB stb DEBIAN libstb-dev)
foreach(name inflate png)
  add_executable(orvl_bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_bench.cpp)
  orvl_warnings(orvl_bench_${name})
  target_link_libraries(orvl_bench_${name} PRIVATE orvl_gpu_image orvl_test_support benchmark::benchmark ZLIB::ZLIB PNG::PNG
    PkgConfig::ORVL_BENCH_DEFLATE PkgConfig::ORVL_BENCH_SPNG ${ORVL_BENCH_STB})
endforeach()
