# A launcher-sized frame on the CPU device beside the real WebGPU implementation of tests/wgsl.
add_executable(orvl_bench_gpu ${CMAKE_CURRENT_SOURCE_DIR}/gpu_frame.cpp)
target_link_libraries(orvl_bench_gpu PRIVATE orvl_wgsl_scene orvl_gpu_render_plan orvl_test_support benchmark::benchmark)
orvl_require_program(ORVL_BENCH_NODE DEBIAN nodejs NAMES node)
target_compile_definitions(orvl_bench_gpu PRIVATE ORVL_NODE="${ORVL_BENCH_NODE}")
orvl_warnings(orvl_bench_gpu)
