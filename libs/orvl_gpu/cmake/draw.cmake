# The per-frame draw list and the GPU instance records (plain data, no GPU objects).
add_library(orvl_gpu_draw STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/draw/draw_list.cpp)
# A TextDraw owns a copy of the text engine's layout key.
target_link_libraries(orvl_gpu_draw PUBLIC orvl_gpu_base orvl_gpu_text)
orvl_warnings(orvl_gpu_draw)

orvl_test(orvl_gpu_draw_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/draw/draw_list_test.cpp LIBS orvl_gpu_draw)
