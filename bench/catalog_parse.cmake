# Reading a catalog body and the local database: a realistic catalog and hostile bodies at the body cap.
add_executable(orvl_catalog_parse_bench catalog_parse_bench.cpp)
target_link_libraries(orvl_catalog_parse_bench PRIVATE orvl_app_catalog benchmark::benchmark)
orvl_warnings(orvl_catalog_parse_bench)
