# The application's state, the action dispatcher, the handling of the worker's messages, the end of the
# process and the window operations the launcher uses.
set(ORVL_LAUNCHER_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
add_library(orvl_app_launcher
  ${ORVL_LAUNCHER_DIR}/src/launcher/host.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/action.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/state.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/dispatch.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/messages.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/exit.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/network_pictures.cpp
  ${ORVL_LAUNCHER_DIR}/src/launcher/system_window.cpp)
target_link_libraries(orvl_app_launcher
  PUBLIC orvl_app_common orvl_app_catalog orvl_app_installer orvl_app_android orvl_app_mirror orvl_app_deeplink orvel_ui
         orvl_gpu_render orvl_platform_window orvl_platform_winsys orvl_platform_process)
orvl_warnings(orvl_app_launcher)

orvl_test(orvl_app_launcher_tests
  SOURCES ${ORVL_LAUNCHER_DIR}/tests/launcher/state_test.cpp
          ${ORVL_LAUNCHER_DIR}/tests/launcher/dispatch_test.cpp
          ${ORVL_LAUNCHER_DIR}/tests/launcher/messages_test.cpp
          ${ORVL_LAUNCHER_DIR}/tests/launcher/exit_test.cpp
  LIBS orvl_app_launcher)
