# One frame of the toolkit with 50 catalog cards' worth of widgets (alone, and with the renderer's CPU side),
# beside the same frame in Dear ImGui.
orvl_require_modules(ORVL_IMGUI DEBIAN libimgui-dev MODULES imgui)
add_executable(orvl_ui_bench ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp)
orvl_warnings(orvl_ui_bench)
target_link_libraries(orvl_ui_bench PRIVATE orvel_ui orvl_gpu_render_text PkgConfig::ORVL_IMGUI benchmark::benchmark)
