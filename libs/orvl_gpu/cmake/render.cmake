# The renderer: frame planning without a device (instances, ranges, buffer growth, blur targets) and,
# once the GPU layer, the shader module and the text engine are built, the GPU renderer itself.
add_library(orvl_gpu_render_plan STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/render/frame_plan.cpp)
target_link_libraries(orvl_gpu_render_plan PUBLIC orvl_gpu_draw)
orvl_warnings(orvl_gpu_render_plan)

orvl_test(orvl_gpu_render_plan_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/frame_plan_test.cpp
  LIBS orvl_gpu_render_plan)
