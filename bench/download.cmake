# A 100 MB download from a loopback server: our download with its digest check beside `curl -o`.
add_executable(orvl_download_bench download_bench.cpp)
target_link_libraries(orvl_download_bench PRIVATE orvl_app_catalog orvl_test_support orvl_platform_process
                      orvl_platform_crypto benchmark::benchmark)
orvl_warnings(orvl_download_bench)
