# Inflate against zlib and libdeflate, PNG decoding against libpng, libspng and stb_image.
if(TARGET orvl_gpu_image)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  pkg_check_modules(ORVL_BENCH_DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
  pkg_check_modules(ORVL_BENCH_SPNG REQUIRED IMPORTED_TARGET spng)
  find_library(ORVL_BENCH_STB stb REQUIRED)
  foreach(name inflate png)
    add_executable(orvl_bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_bench.cpp)
    orvl_warnings(orvl_bench_${name})
    target_compile_definitions(orvl_bench_${name} PRIVATE
      ORVL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVL_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
    target_link_libraries(orvl_bench_${name} PRIVATE orvl_gpu_image benchmark::benchmark ZLIB::ZLIB PNG::PNG
      PkgConfig::ORVL_BENCH_DEFLATE PkgConfig::ORVL_BENCH_SPNG ${ORVL_BENCH_STB})
  endforeach()
endif()
