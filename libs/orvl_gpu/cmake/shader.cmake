# The WGSL module, embedded as text, and the C++ twins of its entry points for the CPU device.
add_library(orvl_gpu_shader STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/shader/shader.cpp)
orvl_embed(orvl_gpu_shader orvl_shader_wgsl ${CMAKE_CURRENT_SOURCE_DIR}/src/shader/orvel.wgsl)
target_link_libraries(orvl_gpu_shader PUBLIC orvl_gpu_base orvl_platform_webgpu)
# The fragment twins' span loops are the CPU device's hot path.
target_compile_options(orvl_gpu_shader PRIVATE -O3 -fno-math-errno -fno-trapping-math)
orvl_warnings(orvl_gpu_shader)

# The renderer's pipelines on a CPU device, shared with the real-WebGPU probe writer.
add_library(orvl_gpu_shader_testing STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/shader/harness.cpp)
target_include_directories(orvl_gpu_shader_testing PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/shader)
target_link_libraries(orvl_gpu_shader_testing PUBLIC orvl_gpu_shader)
orvl_warnings(orvl_gpu_shader_testing)
orvl_test(orvl_gpu_shader_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/shader/shader_test.cpp
          LIBS orvl_gpu_shader_testing orvl_gpu_draw LABELS cpu-paths)
