# The peer decoders the JPEG, GIF and BMP tests compare against: libjpeg-turbo, giflib and stb_image.
orvl_require_package(JPEG DEBIAN libjpeg62-turbo-dev)
orvl_require_library(ORVL_GIF_LIBRARY gif DEBIAN libgif-dev)
orvl_require_library(ORVL_STB_LIBRARY stb DEBIAN libstb-dev)
target_link_libraries(orvl_gpu_image_tests PRIVATE JPEG::JPEG ${ORVL_GIF_LIBRARY} ${ORVL_STB_LIBRARY})
