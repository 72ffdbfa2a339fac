# orvl:// links from the command line and the hand-off file between a second process and the running one.
add_library(orvl_app_deeplink src/deeplink/deeplink.cpp)
target_link_libraries(orvl_app_deeplink PUBLIC orvl_app_catalog PRIVATE orvl_platform_fs orvl_platform_strings)
orvl_warnings(orvl_app_deeplink)

orvl_test(orvl_app_deeplink_tests SOURCES tests/deeplink/deeplink_test.cpp LIBS orvl_app_deeplink orvl_platform_fs orvl_platform_process)
