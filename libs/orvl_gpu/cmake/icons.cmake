# The icon atlas, compiled in from assets/icons.png and decoded with our PNG decoder.
add_library(orvl_gpu_icons STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/icons/icon_atlas.cpp)
target_link_libraries(orvl_gpu_icons PUBLIC orvl_gpu_base PRIVATE orvl_gpu_image)
orvl_warnings(orvl_gpu_icons)
orvl_embed(orvl_gpu_icons orvl_icons_png ${CMAKE_CURRENT_SOURCE_DIR}/../../assets/icons.png)

orvl_test(orvl_gpu_icons_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/icons/icon_atlas_test.cpp
  LIBS orvl_gpu_icons)
target_compile_definitions(orvl_gpu_icons_test PRIVATE
  ORVL_ICONS_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/icons")
