# Shared records, their JSON files, the program's paths and installed.json; the worker protocol and channel.
find_package(nlohmann_json 3.11 REQUIRED)

add_library(orvl_app_core
  src/catalog/json_tree.cpp
  src/catalog/records_json.cpp
  src/catalog/user_folders.cpp
  src/catalog/paths.cpp
  src/catalog/installed.cpp)
target_link_libraries(orvl_app_core PUBLIC orvl_app_base orvl_platform_fs Threads::Threads
                      PRIVATE nlohmann_json::nlohmann_json)
orvl_warnings(orvl_app_core)

orvl_test(orvl_app_core_tests
  SOURCES tests/core/paths_test.cpp tests/core/channel_test.cpp tests/core/json_read_test.cpp
          tests/core/json_write_test.cpp tests/core/installed_test.cpp
  LIBS orvl_app_core)
