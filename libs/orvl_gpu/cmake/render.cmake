# The renderer. Frame planning needs no device; the glyph pass needs the text engine; the renderer itself
# needs the GPU layer, the shader module, the icon atlas and the window layer for its window surface.
add_library(orvl_gpu_render_plan STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/render/frame_plan.cpp)
target_link_libraries(orvl_gpu_render_plan PUBLIC orvl_gpu_draw)
orvl_warnings(orvl_gpu_render_plan)

orvl_test(orvl_gpu_render_plan_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/frame_plan_test.cpp
  LIBS orvl_gpu_render_plan)

if(TARGET orvl_gpu_text)
  add_library(orvl_gpu_render_text STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/render/glyph_pass.cpp)
  target_link_libraries(orvl_gpu_render_text PUBLIC orvl_gpu_render_plan orvl_gpu_text)
  orvl_warnings(orvl_gpu_render_text)

  orvl_test(orvl_gpu_glyph_pass_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/glyph_pass_test.cpp
    LIBS orvl_gpu_render_text)
endif()
