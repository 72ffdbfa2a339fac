# The peer decoders the JPEG, GIF and BMP tests compare against: libjpeg-turbo, giflib and stb_image.
orvl_require_package(JPEG DEBIAN libjpeg62-turbo-dev)
orvl_require_library(ORVL_GIF_LIBRARY gif DEBIAN libgif-dev)
orvl_require_library(ORVL_STB_LIBRARY stb DEBIAN libstb-dev)
# Their headers sit in the compiler's own folders on Linux, in the dependency build's for Windows.
find_path(ORVL_GIF_INCLUDE_DIR gif_lib.h)
find_path(ORVL_STB_INCLUDE_DIR stb/stb_image.h)
target_include_directories(orvl_gpu_image_tests SYSTEM PRIVATE ${ORVL_GIF_INCLUDE_DIR} ${ORVL_STB_INCLUDE_DIR})
target_link_libraries(orvl_gpu_image_tests PRIVATE JPEG::JPEG ${ORVL_GIF_LIBRARY} ${ORVL_STB_LIBRARY})
