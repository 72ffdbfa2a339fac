# The Android bridge: adb location and commands, the device poll with its parsers, the phone install (a
# download, or a build from a local workspace when that fails) and the phone-model to device-frame table.
add_library(orvl_app_android
  src/android/adb.cpp
  src/android/adb_text.cpp
  src/android/device_parse.cpp
  src/android/device_poll.cpp
  src/android/frames.cpp
  src/android/phone_install.cpp)
target_link_libraries(orvl_app_android PUBLIC orvl_app_catalog orvl_app_installer orvl_platform_process
                      orvl_platform_fs PRIVATE orvl_platform_strings)
orvl_warnings(orvl_app_android)

orvl_test(orvl_app_android_tests
  SOURCES tests/android/adb_text_test.cpp
          tests/android/device_parse_test.cpp
          tests/android/frames_test.cpp
          tests/android/adb_commands_test.cpp
          tests/android/device_poll_test.cpp
          tests/android/phone_install_test.cpp
  LIBS orvl_app_android orvl_platform_strings)
