# The WGSL module, embedded as text, and the C++ twins of its entry points for the CPU device.
add_library(orvl_gpu_shader STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/shader/shader.cpp)
orvl_embed(orvl_gpu_shader orvl_shader_wgsl ${CMAKE_CURRENT_SOURCE_DIR}/src/shader/orvel.wgsl)
target_link_libraries(orvl_gpu_shader PUBLIC orvl_gpu_base orvl_platform_webgpu)
# span_loops.inc, compiled once per lane width through lane_widths.inc.
target_include_directories(orvl_gpu_shader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/shader)
# The fragment twins' span loops are the CPU device's hot path.
# The loops run at three lane widths and must give the same bits at each, and the same as the per-pixel
# twins: no multiply is fused into an add. (-Wno-psabi: eight- and sixteen-lane vectors only travel
# between inlined functions of the AVX2 and AVX-512 builds, so the calling-convention note does not apply.)
target_compile_options(orvl_gpu_shader PRIVATE -O3 -fno-math-errno -fno-trapping-math -ffp-contract=off -Wno-psabi)
orvl_warnings(orvl_gpu_shader)

# The renderer's pipelines on a CPU device, shared with the real-WebGPU probe writer.
add_library(orvl_gpu_shader_testing STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/shader/harness.cpp)
target_include_directories(orvl_gpu_shader_testing PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/shader)
target_link_libraries(orvl_gpu_shader_testing PUBLIC orvl_gpu_shader)
orvl_warnings(orvl_gpu_shader_testing)
orvl_test(orvl_gpu_shader_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/shader/shader_test.cpp
          LIBS orvl_gpu_shader_testing orvl_gpu_draw LABELS cpu-paths)
