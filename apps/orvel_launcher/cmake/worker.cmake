# The worker thread: its loop, the dispatch of each job to the catalog, installer and Android code, and the
# idle device poll.
if(NOT TARGET orvl_app_catalog OR NOT TARGET orvl_app_android)
  return()
endif()

add_library(orvl_app_worker src/worker/worker.cpp)
target_link_libraries(orvl_app_worker PUBLIC orvl_app_core orvl_app_catalog orvl_app_android Threads::Threads)
orvl_warnings(orvl_app_worker)

set(ORVL_WORKER_TEST_LIBS orvl_app_worker)
set(ORVL_WORKER_TEST_SOURCES tests/worker/worker_test.cpp)
if(TARGET orvl_app_installer AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../src/installer/desktop_install.hpp
   AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../src/installer/self_install.hpp)
  target_link_libraries(orvl_app_worker PUBLIC orvl_app_installer)
  target_compile_definitions(orvl_app_worker PUBLIC ORVL_WORKER_HAS_INSTALLER=1)
  if(TARGET orvl_fake_registration_harness AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../tests/worker/worker_desktop_test.cpp)
    list(APPEND ORVL_WORKER_TEST_SOURCES tests/worker/worker_desktop_test.cpp)
    list(APPEND ORVL_WORKER_TEST_LIBS orvl_fake_registration_harness)
  endif()
endif()

if(TARGET orvl_fake_adb_harness AND TARGET orvl_net_testing)
  orvl_test(orvl_app_worker_tests SOURCES ${ORVL_WORKER_TEST_SOURCES}
            LIBS ${ORVL_WORKER_TEST_LIBS} orvl_fake_adb_harness orvl_net_testing)
endif()
