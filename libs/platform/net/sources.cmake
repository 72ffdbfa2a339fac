# The library's sources on this system, as absolute paths: read by this folder's CMakeLists.txt and by the
# fuzz tree (fuzz/), which builds the same code with clang.
set(ORVL_PLATFORM_NET_SOURCES http_client.cpp http_headers.cpp url_policy.cpp loopback_address.cpp)
if(WIN32)
  list(APPEND ORVL_PLATFORM_NET_SOURCES server_check_win32.cpp)
else()
  list(APPEND ORVL_PLATFORM_NET_SOURCES server_check_posix.cpp)
endif()
list(TRANSFORM ORVL_PLATFORM_NET_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/)
