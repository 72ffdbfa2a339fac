# The catalog fetch, the local database and its sync, the downloads and the picture caches.
if(TARGET orvl_app_core AND TARGET orvl_platform_net)
  add_library(orvl_app_catalog
    src/catalog/endpoints.cpp
    src/catalog/download_core.cpp
    src/catalog/download.cpp
    src/catalog/media.cpp
    src/catalog/database.cpp
    src/catalog/fetch.cpp)
  target_link_libraries(orvl_app_catalog
    PUBLIC orvl_app_core orvl_platform_net
    PRIVATE orvl_platform_fs orvl_platform_crypto)
  orvl_warnings(orvl_app_catalog)

  if(TARGET orvl_net_testing)
    orvl_test(orvl_app_catalog_tests
      SOURCES tests/catalog/download_test.cpp tests/catalog/media_test.cpp tests/catalog/catalog_sync_test.cpp
      LIBS orvl_app_catalog orvl_net_testing orvl_platform_fs orvl_platform_crypto)
  endif()
endif()
