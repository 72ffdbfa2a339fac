# CPU rasteriser: anti-aliased polygon fills for small generated pictures.
add_library(orvl_gpu_raster STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/raster/canvas.cpp)
target_link_libraries(orvl_gpu_raster PUBLIC orvl_gpu_base)
orvl_warnings(orvl_gpu_raster)

orvl_test(orvl_gpu_raster_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/raster/canvas_test.cpp
  LIBS orvl_gpu_raster)
