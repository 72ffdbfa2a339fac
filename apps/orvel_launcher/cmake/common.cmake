# The vocabulary every area shares: the app records, the worker's jobs and messages, and the channel.
add_library(orvl_app_common INTERFACE)
target_link_libraries(orvl_app_common INTERFACE orvl_app_base Threads::Threads)

orvl_test(orvl_app_common_tests SOURCES tests/common/channel_test.cpp LIBS orvl_app_common)
