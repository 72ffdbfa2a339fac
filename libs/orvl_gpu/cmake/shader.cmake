# The WGSL module, embedded as text, and the C++ twins of its entry points for the CPU device.
add_library(orvl_gpu_shader STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/shader/shader.cpp)
orvl_embed(orvl_gpu_shader orvl_shader_wgsl ${CMAKE_CURRENT_SOURCE_DIR}/src/shader/orvel.wgsl)
target_link_libraries(orvl_gpu_shader PUBLIC orvl_gpu_base orvl_platform_webgpu)
target_include_directories(orvl_gpu_shader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/shader)
# The fragment twins' span loops, each part (src/shader/<part>_loops.hpp) at each lane width in a unit of
# its own: one unit of them all was most of the build's critical path (four minutes, 2.5 GB; twenty and
# more under the sanitizers).
foreach(lanes 4 8 16)
  foreach(part rect blit down up blur mask image path)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/span_loops/span_${part}_${lanes}.cpp)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/shader/span_unit.cpp.in ${unit} @ONLY)
    target_sources(orvl_gpu_shader PRIVATE ${unit})
  endforeach()
endforeach()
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
