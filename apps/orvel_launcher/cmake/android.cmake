# The Android bridge: adb location and commands, the phone install, the device poll with its parsers, and
# the phone-model to device-frame table.
if(NOT TARGET orvl_app_core OR NOT TARGET orvl_platform_process)
  return()
endif()

set(ORVL_ANDROID_SOURCES
  src/android/adb.cpp
  src/android/adb_text.cpp
  src/android/device_parse.cpp
  src/android/frames.cpp)
set(ORVL_ANDROID_TESTS
  tests/android/adb_text_test.cpp
  tests/android/device_parse_test.cpp
  tests/android/frames_test.cpp
  tests/android/adb_commands_test.cpp)
set(ORVL_ANDROID_LIBS orvl_app_core orvl_platform_process orvl_platform_fs)

# The poll reads the local catalog; the phone install downloads and falls back to a workspace build.
if(TARGET orvl_app_catalog)
  list(APPEND ORVL_ANDROID_SOURCES src/android/device_poll.cpp)
  list(APPEND ORVL_ANDROID_TESTS tests/android/device_poll_test.cpp)
  list(APPEND ORVL_ANDROID_LIBS orvl_app_catalog)
  list(APPEND ORVL_ANDROID_SOURCES src/android/phone_install.cpp)
  if(TARGET orvl_net_testing)
    list(APPEND ORVL_ANDROID_TESTS tests/android/phone_install_test.cpp)
    list(APPEND ORVL_ANDROID_TEST_LIBS orvl_net_testing)
  endif()
endif()

add_library(orvl_app_android ${ORVL_ANDROID_SOURCES})
target_link_libraries(orvl_app_android PUBLIC ${ORVL_ANDROID_LIBS})
orvl_warnings(orvl_app_android)
if(TARGET orvl_app_installer AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../src/installer/workspace.hpp)
  target_link_libraries(orvl_app_android PUBLIC orvl_app_installer)
  target_compile_definitions(orvl_app_android PUBLIC ORVL_ANDROID_WORKSPACE_APK=1)
endif()

if(TARGET orvl_fake_adb_harness)
  orvl_test(orvl_app_android_tests SOURCES ${ORVL_ANDROID_TESTS} LIBS orvl_app_android orvl_fake_adb_harness ${ORVL_ANDROID_TEST_LIBS})
endif()
