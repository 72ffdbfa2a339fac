# The phone mirror: the thread that runs scrcpy and embeds its window, the embedding and its region.
add_library(orvl_app_mirror src/mirror/mirror.cpp src/mirror/embed.cpp)
target_link_libraries(orvl_app_mirror PUBLIC orvl_app_base orvl_platform_process orvl_platform_fs
                      orvl_platform_winsys Threads::Threads)
orvl_warnings(orvl_app_mirror)

orvl_test(orvl_app_mirror_tests
  SOURCES tests/mirror/mirror_loop_test.cpp tests/mirror/embed_test.cpp tests/mirror/locate_test.cpp
  LIBS orvl_app_mirror)

# The whole loop with the stand-in scrcpy on a private X server.
orvl_test(orvl_app_mirror_x11_test SOURCES tests/mirror/mirror_x11_test.cpp
          LIBS orvl_app_mirror orvl_platform_window)
