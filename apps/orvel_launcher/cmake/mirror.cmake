# The phone mirror: the thread that runs scrcpy and embeds its window, the embedding and its region.
if(NOT TARGET orvl_platform_process OR NOT TARGET orvl_platform_fs OR NOT TARGET orvl_platform_winsys)
  return()
endif()

set(ORVL_MIRROR_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
add_library(orvl_app_mirror ${ORVL_MIRROR_DIR}/src/android/mirror.cpp ${ORVL_MIRROR_DIR}/src/android/embed.cpp)
target_link_libraries(orvl_app_mirror PUBLIC orvl_app_base orvl_platform_process orvl_platform_fs
                      orvl_platform_winsys Threads::Threads)
orvl_warnings(orvl_app_mirror)

orvl_test(orvl_app_mirror_tests
  SOURCES ${ORVL_MIRROR_DIR}/tests/mirror/mirror_loop_test.cpp ${ORVL_MIRROR_DIR}/tests/mirror/embed_test.cpp
          ${ORVL_MIRROR_DIR}/tests/mirror/locate_test.cpp
  LIBS orvl_app_mirror)

# The whole loop with the stand-in scrcpy on a private X server.
if(TARGET orvl_fake_scrcpy AND TARGET orvl_platform_window AND TARGET orvl_test_xserver)
  orvl_test(orvl_app_mirror_x11_test SOURCES ${ORVL_MIRROR_DIR}/tests/mirror/mirror_x11_test.cpp
            LIBS orvl_app_mirror orvl_platform_window orvl_test_xserver)
  target_compile_definitions(orvl_app_mirror_x11_test PRIVATE ORVL_FAKES_DIR="${ORVL_FAKES_DIR}")
  add_dependencies(orvl_app_mirror_x11_test orvl_fake_scrcpy)
endif()
