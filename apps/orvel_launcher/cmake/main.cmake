# The program: how a process starts (its mode, the running launcher, the embedded pictures, the window),
# the event-loop handler and frame loop, and the executable orvl-launcher.
set(ORVL_MAIN_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(ORVL_PICTURES_DIR ${PROJECT_SOURCE_DIR}/assets/pictures)

add_library(orvl_app_main
  ${ORVL_MAIN_DIR}/src/main/mode.cpp
  ${ORVL_MAIN_DIR}/src/main/centre.cpp
  ${ORVL_MAIN_DIR}/src/main/running_instance.cpp
  ${ORVL_MAIN_DIR}/src/main/embedded_pictures.cpp
  ${ORVL_MAIN_DIR}/src/main/brand_cache.cpp
  ${ORVL_MAIN_DIR}/src/main/frame_loop.cpp
  ${ORVL_MAIN_DIR}/src/main/startup.cpp)
target_link_libraries(orvl_app_main
  PUBLIC orvl_app_catalog orvl_app_deeplink orvl_app_launcher orvl_app_worker orvl_app_mirror orvl_app_installer
         orvel_ui orvl_gpu_image orvl_gpu_raster orvl_gpu_render orvl_platform_window orvl_platform_winsys
         orvl_platform_process)
orvl_warnings(orvl_app_main)
# The window icon lives in orvl_app_installer, which also puts it into the desktop's icon theme.
foreach(picture phone_frame phone banner logo wordmark)
  orvl_embed(orvl_app_main orvl_picture_${picture} ${ORVL_PICTURES_DIR}/${picture}.png)
endforeach()

# CommandLineChild is the half of a test that its parent starts with the arguments under test.
orvl_test(orvl_app_main_tests
  DISCOVER_FILTER "-CommandLineChild.*"
  SOURCES ${ORVL_MAIN_DIR}/tests/main/mode_test.cpp
          ${ORVL_MAIN_DIR}/tests/main/command_line_test.cpp
          ${ORVL_MAIN_DIR}/tests/main/centre_test.cpp
          ${ORVL_MAIN_DIR}/tests/main/embedded_pictures_test.cpp
          ${ORVL_MAIN_DIR}/tests/main/brand_cache_test.cpp
          ${ORVL_MAIN_DIR}/tests/main/running_instance_test.cpp
          ${ORVL_MAIN_DIR}/tests/main/startup_test.cpp
  LIBS orvl_app_main)

# The event-loop handler over a whole LauncherApp (the launcher tests' rig), with synthetic events, a stub
# frame and an injected clock.
orvl_test(orvl_app_main_loop_tests SOURCES ${ORVL_MAIN_DIR}/tests/main/frame_loop_test.cpp
          LIBS orvl_app_main)
orvl_require_package(X11 DEBIAN libx11-dev)
orvl_test(orvl_app_main_loop_x11_tests SOURCES ${ORVL_MAIN_DIR}/tests/main/frame_loop_x11_test.cpp
          LIBS orvl_app_main X11::X11)

# The program, with the screens as its frame.
add_executable(orvl-launcher ${ORVL_MAIN_DIR}/src/main/main.cpp)
target_link_libraries(orvl-launcher PRIVATE orvl_app_main orvl_app_screens)
orvl_warnings(orvl-launcher)

# The running-launcher rule against real windows: the stand-in scrcpy opens a window with any title and
# publishes its process id, and copied under a launcher's name it plays a running launcher.
orvl_test(orvl_app_main_x11_tests SOURCES ${ORVL_MAIN_DIR}/tests/main/running_instance_x11_test.cpp
          LIBS orvl_app_main)
