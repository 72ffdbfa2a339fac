# JPEG, GIF and BMP decoding beside libjpeg-turbo, giflib and stb_image, on the same inputs in one run.
orvl_require_package(JPEG DEBIAN libjpeg62-turbo-dev)
orvl_require_library(ORVL_BENCH_GIF_LIBRARY gif DEBIAN libgif-dev)
orvl_require_library(ORVL_BENCH_STB_LIBRARY stb DEBIAN libstb-dev)
add_executable(orvl_image_formats_bench ${CMAKE_CURRENT_LIST_DIR}/image_formats_bench.cpp)
orvl_warnings(orvl_image_formats_bench)
target_link_libraries(orvl_image_formats_bench PRIVATE orvl_gpu_image orvl_test_support JPEG::JPEG ${ORVL_BENCH_GIF_LIBRARY}
                      ${ORVL_BENCH_STB_LIBRARY} benchmark::benchmark)
