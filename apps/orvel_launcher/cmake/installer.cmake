# Desktop installs, launches and uninstalls, the registration (Windows registry or desktop entries), the setup-needed test, the launcher's
# own install and update, and builds from a local workspace.
add_library(orvl_app_installer
  src/installer/text.cpp
  src/installer/tools.cpp
  src/installer/files.cpp
  src/installer/registration_style.cpp
  src/installer/windows_registration.cpp
  src/installer/desktop_entries.cpp
  src/installer/registration.cpp
  src/installer/executable_format.cpp
  src/installer/launch_command.cpp
  src/installer/launcher_swap.cpp
  src/installer/housekeeping.cpp
  src/installer/workspace.cpp
  src/installer/desktop_install.cpp
  src/installer/self_install.cpp
  src/installer/uninstall.cpp
  src/installer/uninstall_args.cpp
  src/installer/setup.cpp)
target_link_libraries(orvl_app_installer
  PUBLIC orvl_app_catalog orvl_platform_process orvl_platform_fs
  PRIVATE orvl_platform_strings orvl_platform_text)
orvl_warnings(orvl_app_installer)
# The launcher's icon: the window's (main/embedded_pictures) and the desktop entries' (desktop_entries).
orvl_embed(orvl_app_installer orvl_picture_icon ${PROJECT_SOURCE_DIR}/assets/pictures/icon.png)

set(ORVL_INSTALLER_SYSTEM_UNIT_TESTS)
if(NOT WIN32)
  set(ORVL_INSTALLER_SYSTEM_UNIT_TESTS tests/installer/text_icu_test.cpp)
endif()
orvl_test(orvl_app_installer_unit_tests
  SOURCES tests/installer/text_test.cpp tests/installer/uninstall_args_test.cpp ${ORVL_INSTALLER_SYSTEM_UNIT_TESTS}
  LIBS orvl_app_installer orvl_platform_strings)

# The registration, install, launch and uninstall flows against the stand-in programs on PATH; on Windows
# they wait for the stand-ins' harness. SelfInstallChild is the half of a test that its parent starts from the installed copy.
if(orvl_app_installer_tests IN_LIST ORVL_NOT_YET)
  return()
endif()
orvl_test(orvl_app_installer_tests
  DISCOVER_FILTER "-SelfInstallChild.*"
  SOURCES tests/installer/registration_test.cpp
          tests/installer/workspace_test.cpp
          tests/installer/desktop_install_test.cpp
          tests/installer/self_install_test.cpp
          tests/installer/uninstall_test.cpp
          tests/installer/desktop_entries_test.cpp
          tests/installer/housekeeping_test.cpp
  LIBS orvl_app_installer orvl_platform_crypto)
