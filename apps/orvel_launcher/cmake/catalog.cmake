# The records' JSON files, the program's paths and installed.json; the catalog fetch, the local database and
# its sync, the downloads and the picture caches.
orvl_require_package(nlohmann_json 3.11 DEBIAN nlohmann-json3-dev)

# The records' JSON forms, which need nothing of the system.
add_library(orvl_app_catalog_json src/catalog/json_tree.cpp src/catalog/records_json.cpp)
target_link_libraries(orvl_app_catalog_json
  PUBLIC orvl_app_common PRIVATE orvl_platform_strings nlohmann_json::nlohmann_json)
orvl_warnings(orvl_app_catalog_json)

orvl_test(orvl_app_catalog_json_tests
  SOURCES tests/catalog/json_read_test.cpp tests/catalog/json_write_test.cpp
  LIBS orvl_app_catalog_json)

if(orvl_app_catalog IN_LIST ORVL_NOT_YET)
  return()
endif()

if(WIN32)
  set(ORVL_USER_FOLDERS_SOURCE src/catalog/user_folders_win32.cpp)
else()
  set(ORVL_USER_FOLDERS_SOURCE src/catalog/user_folders_posix.cpp)
endif()
add_library(orvl_app_catalog
  src/catalog/user_folders.cpp
  ${ORVL_USER_FOLDERS_SOURCE}
  src/catalog/paths.cpp
  src/catalog/installed.cpp
  src/catalog/endpoints.cpp
  src/catalog/download_core.cpp
  src/catalog/download.cpp
  src/catalog/media.cpp
  src/catalog/database.cpp
  src/catalog/fetch.cpp)
target_link_libraries(orvl_app_catalog
  PUBLIC orvl_app_common orvl_app_catalog_json orvl_platform_fs orvl_platform_net
  PRIVATE orvl_platform_crypto orvl_platform_strings nlohmann_json::nlohmann_json)
orvl_warnings(orvl_app_catalog)

# The tests answer with routes of their own from an in-process HTTP server, which the Windows build has not
# got yet (the HTTP server library is Linux's alone here). DownloadSmallDisk is the half of a test that the
# test starts as a program of its own.
if(orvl_app_catalog_tests IN_LIST ORVL_NOT_YET)
  return()
endif()
set(ORVL_CATALOG_SYSTEM_TESTS)
if(NOT WIN32)
  set(ORVL_CATALOG_SYSTEM_TESTS tests/catalog/download_posix_test.cpp)
endif()
orvl_test(orvl_app_catalog_tests
  DISCOVER_FILTER "-DownloadSmallDisk.*"
  SOURCES tests/catalog/paths_test.cpp tests/catalog/installed_test.cpp
          tests/catalog/download_test.cpp tests/catalog/media_test.cpp tests/catalog/catalog_sync_test.cpp
          ${ORVL_CATALOG_SYSTEM_TESTS}
  LIBS orvl_app_catalog orvl_platform_fs orvl_platform_crypto)
