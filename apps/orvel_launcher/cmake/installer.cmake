# Desktop installs, launches and uninstalls, the registration (Windows registry or desktop entries), the setup-needed test, the launcher's
# own install and update, and builds from a local workspace.
if(NOT TARGET orvl_app_catalog OR NOT TARGET orvl_platform_process)
  return()
endif()
pkg_check_modules(ORVL_ICU_UC QUIET IMPORTED_TARGET icu-uc)
if(NOT ORVL_ICU_UC_FOUND)
  message(WARNING "icu-uc not found: the installer is left out")
  return()
endif()

set(ORVL_INSTALLER_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
add_library(orvl_app_installer
  ${ORVL_INSTALLER_DIR}/src/installer/text.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/tools.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/files.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/registration_style.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/windows_registration.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/desktop_entries.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/registration.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/executable_format.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/launch_command.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/launcher_swap.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/housekeeping.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/workspace.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/desktop_install.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/self_install.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/uninstall.cpp
  ${ORVL_INSTALLER_DIR}/src/installer/setup.cpp)
target_link_libraries(orvl_app_installer
  PUBLIC orvl_app_core orvl_app_catalog orvl_platform_process orvl_platform_fs
  PRIVATE PkgConfig::ORVL_ICU_UC)
orvl_warnings(orvl_app_installer)

orvl_test(orvl_app_installer_unit_tests
  SOURCES ${ORVL_INSTALLER_DIR}/tests/installer/text_test.cpp
          ${ORVL_INSTALLER_DIR}/tests/installer/uninstall_args_test.cpp
  LIBS orvl_app_installer)

# The registration, install, launch and uninstall flows against the stand-in programs on PATH.
if(TARGET orvl_fake_registration_harness AND TARGET orvl_net_testing)
  orvl_test(orvl_app_installer_tests
    SOURCES ${ORVL_INSTALLER_DIR}/tests/installer/registration_test.cpp
            ${ORVL_INSTALLER_DIR}/tests/installer/workspace_test.cpp
            ${ORVL_INSTALLER_DIR}/tests/installer/desktop_install_test.cpp
            ${ORVL_INSTALLER_DIR}/tests/installer/self_install_test.cpp
            ${ORVL_INSTALLER_DIR}/tests/installer/uninstall_test.cpp
            ${ORVL_INSTALLER_DIR}/tests/installer/desktop_entries_test.cpp
            ${ORVL_INSTALLER_DIR}/tests/installer/housekeeping_test.cpp
    LIBS orvl_app_installer orvl_fake_registration_harness orvl_net_testing orvl_platform_crypto)
endif()
