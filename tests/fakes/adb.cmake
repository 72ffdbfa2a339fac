# The fake adb: built as "adb" inside a folder laid out like the Android SDK, so the product finds it the way
# it finds the real one (ANDROID_HOME/platform-tools). It is kept out of ORVL_FAKES_DIR itself so that a test
# putting the other stand-ins on PATH does not also get an adb there.
orvl_require_package(nlohmann_json 3.11 DEBIAN nlohmann-json3-dev)
set(ORVL_FAKE_ADB_SDK_DIR ${ORVL_FAKES_DIR}/android-sdk CACHE INTERNAL "Android SDK folder holding the fake adb")

add_executable(orvl_fake_adb ${CMAKE_CURRENT_LIST_DIR}/adb/fake_adb.cpp)
orvl_warnings(orvl_fake_adb)
target_link_libraries(orvl_fake_adb PRIVATE orvl_fake_system nlohmann_json::nlohmann_json)
set_target_properties(orvl_fake_adb PROPERTIES
  OUTPUT_NAME adb
  RUNTIME_OUTPUT_DIRECTORY ${ORVL_FAKE_ADB_SDK_DIR}/platform-tools)
add_dependencies(orvl_fakes orvl_fake_adb)
