# The screens: the frame root, header, catalog cards, bridge card, app icon tile, phone pane, modals and the
# setup wizard, drawn through the toolkit from the launcher's state. Also the golden-frame harness their
# tests share: frames rendered on the CPU device and compared with committed reference pictures.
set(ORVL_UI_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# The references are written with libpng (a test-only tool) and read back with our own decoder.
orvl_require_package(PNG DEBIAN libpng-dev)
add_library(orvl_app_ui_golden STATIC ${ORVL_UI_DIR}/tests/ui/golden.cpp)
target_include_directories(orvl_app_ui_golden PUBLIC ${ORVL_UI_DIR}/tests/ui)
target_link_libraries(orvl_app_ui_golden PUBLIC orvel_ui orvl_gpu_render orvl_test_support GTest::gtest PRIVATE PNG::PNG)
orvl_warnings(orvl_app_ui_golden)
orvl_test(orvl_app_ui_golden_tests SOURCES ${ORVL_UI_DIR}/tests/ui/golden_test.cpp LIBS orvl_app_ui_golden)

add_library(orvl_app_ui
  ${ORVL_UI_DIR}/src/ui/frame_ui.cpp
  ${ORVL_UI_DIR}/src/ui/header.cpp
  ${ORVL_UI_DIR}/src/ui/catalog_body.cpp
  ${ORVL_UI_DIR}/src/ui/catalog_card.cpp
  ${ORVL_UI_DIR}/src/ui/bridge_card.cpp
  ${ORVL_UI_DIR}/src/ui/battery_gauge.cpp
  ${ORVL_UI_DIR}/src/ui/app_icon.cpp
  ${ORVL_UI_DIR}/src/ui/phone_pane.cpp
  ${ORVL_UI_DIR}/src/ui/phone_button.cpp
  ${ORVL_UI_DIR}/src/ui/modals.cpp
  ${ORVL_UI_DIR}/src/ui/connect_prompt.cpp
  ${ORVL_UI_DIR}/src/ui/uninstall_confirm.cpp
  ${ORVL_UI_DIR}/src/ui/setup_wizard.cpp
  ${ORVL_UI_DIR}/src/ui/wizard_check_box.cpp
  ${ORVL_UI_DIR}/src/ui/wizard_texts.cpp)
target_link_libraries(orvl_app_ui PUBLIC orvl_app_launcher orvel_ui orvl_app_android orvl_app_catalog
                      PRIVATE orvl_platform_strings)
orvl_warnings(orvl_app_ui)

orvl_test(orvl_app_ui_tests
  SOURCES ${ORVL_UI_DIR}/tests/ui/catalog_test.cpp
          ${ORVL_UI_DIR}/tests/ui/header_bridge_test.cpp
          ${ORVL_UI_DIR}/tests/ui/phone_pane_test.cpp
          ${ORVL_UI_DIR}/tests/ui/frame_ui_test.cpp
          ${ORVL_UI_DIR}/tests/ui/golden_screens_test.cpp
          ${ORVL_UI_DIR}/tests/ui/modals_test.cpp
          ${ORVL_UI_DIR}/tests/ui/setup_wizard_test.cpp
          ${ORVL_UI_DIR}/tests/ui/golden_dialogs_test.cpp
  LIBS orvl_app_ui orvl_app_ui_golden)
