# Picture decoders: DEFLATE, PNG, JPEG, GIF, BMP and the signature dispatch (sources.cmake lists them).
add_library(orvl_gpu_image STATIC ${ORVL_GPU_IMAGE_SOURCES})
target_link_libraries(orvl_gpu_image PUBLIC orvl_gpu_base PRIVATE orvl_platform_cpu_path)
orvl_warnings(orvl_gpu_image)

# Unit tests: every tests/image/*_test.cpp, checked against zlib and libpng.
orvl_require_package(ZLIB DEBIAN zlib1g-dev)
orvl_require_package(PNG DEBIAN libpng-dev)
file(GLOB ORVL_GPU_IMAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/image/*_test.cpp)
# "cpu-paths": run again with ORVL_CPU_BASELINE=1, which makes the JPEG decoder take its baseline build (and
# with ORVL_CPU_BASELINE=avx2, where it takes its AVX2 build as on every wider path).
orvl_test(orvl_gpu_image_tests SOURCES ${ORVL_GPU_IMAGE_TESTS} LIBS orvl_gpu_image ZLIB::ZLIB PNG::PNG LABELS cpu-paths)
