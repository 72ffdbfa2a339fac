# The screens: the frame root, header, catalog cards, bridge card, app icon tile, phone pane, modals and the
# setup wizard, drawn through the toolkit from the launcher's state. Also the golden-frame harness their
# tests share: frames rendered on the CPU device and compared with committed reference pictures.
set(ORVL_SCREENS_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# The references are written with libpng (a test-only tool) and read back with our own decoder.
orvl_require_package(PNG DEBIAN libpng-dev)
add_library(orvl_app_screens_golden STATIC ${ORVL_SCREENS_DIR}/tests/screens/golden.cpp)
target_include_directories(orvl_app_screens_golden PUBLIC ${ORVL_SCREENS_DIR}/tests/screens)
target_link_libraries(orvl_app_screens_golden PUBLIC orvel_ui orvl_gpu_render orvl_test_support GTest::gtest PRIVATE PNG::PNG)
orvl_warnings(orvl_app_screens_golden)
orvl_test(orvl_app_screens_golden_tests SOURCES ${ORVL_SCREENS_DIR}/tests/screens/golden_test.cpp LIBS orvl_app_screens_golden)

add_library(orvl_app_screens
  ${ORVL_SCREENS_DIR}/src/screens/frame_ui.cpp
  ${ORVL_SCREENS_DIR}/src/screens/header.cpp
  ${ORVL_SCREENS_DIR}/src/screens/catalog_body.cpp
  ${ORVL_SCREENS_DIR}/src/screens/catalog_card.cpp
  ${ORVL_SCREENS_DIR}/src/screens/bridge_card.cpp
  ${ORVL_SCREENS_DIR}/src/screens/battery_gauge.cpp
  ${ORVL_SCREENS_DIR}/src/screens/app_icon.cpp
  ${ORVL_SCREENS_DIR}/src/screens/phone_pane.cpp
  ${ORVL_SCREENS_DIR}/src/screens/phone_button.cpp
  ${ORVL_SCREENS_DIR}/src/screens/modals.cpp
  ${ORVL_SCREENS_DIR}/src/screens/connect_prompt.cpp
  ${ORVL_SCREENS_DIR}/src/screens/uninstall_confirm.cpp
  ${ORVL_SCREENS_DIR}/src/screens/setup_wizard.cpp
  ${ORVL_SCREENS_DIR}/src/screens/wizard_check_box.cpp
  ${ORVL_SCREENS_DIR}/src/screens/wizard_texts.cpp)
target_link_libraries(orvl_app_screens PUBLIC orvl_app_launcher orvel_ui orvl_app_android orvl_app_catalog
                      PRIVATE orvl_platform_strings)
orvl_warnings(orvl_app_screens)

orvl_test(orvl_app_screens_tests
  SOURCES ${ORVL_SCREENS_DIR}/tests/screens/catalog_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/header_bridge_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/phone_pane_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/frame_ui_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/golden_screens_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/modals_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/setup_wizard_test.cpp
          ${ORVL_SCREENS_DIR}/tests/screens/golden_dialogs_test.cpp
  LIBS orvl_app_screens orvl_app_screens_golden)
