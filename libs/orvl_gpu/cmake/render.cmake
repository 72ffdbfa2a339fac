# The renderer. Frame planning needs no device; the glyph pass needs the text engine; the renderer itself
# needs the GPU layer, the shader module, the icon atlas and the window layer for its window surface.
add_library(orvl_gpu_render_plan STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/render/frame_plan.cpp)
target_link_libraries(orvl_gpu_render_plan PUBLIC orvl_gpu_draw)
orvl_warnings(orvl_gpu_render_plan)

orvl_test(orvl_gpu_render_plan_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/frame_plan_test.cpp
  LIBS orvl_gpu_render_plan)

add_library(orvl_gpu_render_text STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/render/glyph_pass.cpp)
target_link_libraries(orvl_gpu_render_text PUBLIC orvl_gpu_render_plan orvl_gpu_text)
orvl_warnings(orvl_gpu_render_text)

orvl_test(orvl_gpu_glyph_pass_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/glyph_pass_test.cpp
  LIBS orvl_gpu_render_text)

add_library(orvl_gpu_render STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/renderer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/frame.cpp)
target_link_libraries(orvl_gpu_render
  PUBLIC orvl_gpu_render_text orvl_platform_webgpu orvl_gpu_icons
  PRIVATE orvl_gpu_shader)
orvl_warnings(orvl_gpu_render)

# The renderer's window surface, the one part that needs the window layer.
if(NOT orvl_gpu_render_window IN_LIST ORVL_NOT_YET)
  add_library(orvl_gpu_render_window STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/render/window_surface.cpp)
  target_link_libraries(orvl_gpu_render_window PUBLIC orvl_gpu_render orvl_platform_window PRIVATE orvl_platform_webgpu_sdl)
  orvl_warnings(orvl_gpu_render_window)
endif()

# The demo scene: every primitive in one frame, shared by the demo program and the picture tests.
add_library(orvl_gpu_render_demo_scene STATIC ${CMAKE_CURRENT_SOURCE_DIR}/demo/demo_scene.cpp)
target_link_libraries(orvl_gpu_render_demo_scene PUBLIC orvl_gpu_draw orvl_gpu_text orvl_gpu_icons orvl_gpu_raster)
orvl_warnings(orvl_gpu_render_demo_scene)

if(NOT orvl-render-demo IN_LIST ORVL_NOT_YET)
  add_executable(orvl-render-demo ${CMAKE_CURRENT_SOURCE_DIR}/demo/render_demo.cpp)
  target_link_libraries(orvl-render-demo PRIVATE orvl_gpu_render_window orvl_gpu_render_demo_scene)
  orvl_warnings(orvl-render-demo)
endif()

orvl_test(orvl_gpu_render_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/renderer_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/golden_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/frame_damage_test.cpp
  LIBS orvl_gpu_render orvl_gpu_render_demo_scene LABELS cpu-paths)

# Frames through the window surface onto the screen, read back the system's way: from a private X server,
# or through the window's device context on Windows.
if(NOT orvl_gpu_render_window_test IN_LIST ORVL_NOT_YET)
  if(WIN32)
    set(window_pixels ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/window_pixels_win32.cpp)
    set(window_pixels_libs gdi32 user32)
  else()
    orvl_require_package(X11 DEBIAN libx11-dev)
    set(window_pixels ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/window_pixels_x11.cpp)
    set(window_pixels_libs X11::X11)
  endif()
  orvl_test(orvl_gpu_render_window_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/render/window_surface_test.cpp ${window_pixels}
    LIBS orvl_gpu_render_window ${window_pixels_libs} RESOURCE_LOCK ${ORVL_WINE_DISPLAY_LOCK})
endif()
