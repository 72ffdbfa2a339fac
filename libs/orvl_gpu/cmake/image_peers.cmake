# The peer decoders the JPEG, GIF and BMP tests compare against: libjpeg-turbo, giflib and stb_image.
if(TARGET orvl_gpu_image_tests)
  find_package(JPEG REQUIRED)
  find_library(ORVL_GIF_LIBRARY gif REQUIRED)
  find_library(ORVL_STB_LIBRARY stb REQUIRED)
  target_link_libraries(orvl_gpu_image_tests PRIVATE JPEG::JPEG ${ORVL_GIF_LIBRARY} ${ORVL_STB_LIBRARY})
endif()
