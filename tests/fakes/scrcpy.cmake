# The fake scrcpy: a small program built as "scrcpy" into ORVL_FAKES_DIR. It opens a real window (Xlib on
# Linux, Win32 on Windows) with the title, place and size it is asked for, so the mirror finds, embeds and
# shapes it as it would the real one. See scrcpy/fake_scrcpy.cpp for what it logs and how a test makes it
# exit by itself.
if(WIN32)
  add_executable(orvl_fake_scrcpy ${CMAKE_CURRENT_LIST_DIR}/scrcpy/fake_scrcpy.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/scrcpy/fake_scrcpy_win32.cpp)
  target_link_libraries(orvl_fake_scrcpy PRIVATE orvl_fake_system gdi32 user32)
else()
  orvl_require_package(X11 DEBIAN libx11-dev)
  add_executable(orvl_fake_scrcpy ${CMAKE_CURRENT_LIST_DIR}/scrcpy/fake_scrcpy.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/scrcpy/fake_scrcpy_x11.cpp)
  target_link_libraries(orvl_fake_scrcpy PRIVATE orvl_fake_system X11::X11)
endif()
orvl_warnings(orvl_fake_scrcpy)
set_target_properties(orvl_fake_scrcpy PROPERTIES OUTPUT_NAME scrcpy RUNTIME_OUTPUT_DIRECTORY ${ORVL_FAKES_DIR})
add_dependencies(orvl_fakes orvl_fake_scrcpy)
