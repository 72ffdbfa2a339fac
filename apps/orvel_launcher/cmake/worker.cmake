# The worker thread: its loop, the dispatch of each job to the catalog, installer and Android code, and the
# idle device poll.
add_library(orvl_app_worker src/worker/worker.cpp)
target_link_libraries(orvl_app_worker PUBLIC orvl_app_catalog orvl_app_installer orvl_app_android Threads::Threads)
orvl_warnings(orvl_app_worker)

orvl_test(orvl_app_worker_tests SOURCES tests/worker/worker_test.cpp tests/worker/worker_desktop_test.cpp
          LIBS orvl_app_worker)
