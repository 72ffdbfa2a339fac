# The Windows build's programs run under Wine: CTest starts each test (and each program's test listing)
# through ${PROJECT_BINARY_DIR}/wine-run, which gives them the tree's own Wine prefix (made on first use,
# inside the build tree, and kept for the tree's later runs), no Wine debug output, and one Wine server
# that stays up between programs. Every test requires the fixture "wine": its set-up makes sure the prefix
# and the server are there, its clean-up stops the server (wineserver -k), so a run leaves no Wine process.
orvl_require_program(ORVL_WINE DEBIAN wine wine64 NAMES wine)
orvl_require_program(ORVL_WINESERVER DEBIAN wine wine64 NAMES wineserver)
set(ORVL_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)

add_test(NAME wine_start COMMAND ${PROJECT_BINARY_DIR}/wine-run --start)
add_test(NAME wine_stop COMMAND ${PROJECT_BINARY_DIR}/wine-run --stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
set(ORVL_EMULATOR_TEST_PROPERTIES FIXTURES_REQUIRED wine)
# The tree's X server is one screen and one pointer for every program: tests that show windows and read or
# move what is on it take turns (RESOURCE_LOCK ${ORVL_WINE_DISPLAY_LOCK}).
set(ORVL_WINE_DISPLAY_LOCK wine_display)
