# The fake scrcpy: a small Xlib program built as "scrcpy" into ORVL_FAKES_DIR. It opens a real window with
# the title, place and size it is asked for, so the mirror finds, embeds and shapes it as it would the real
# one. See scrcpy/fake_scrcpy.cpp for what it logs and how a test makes it exit by itself.
orvl_require_package(X11 DEBIAN libx11-dev)
add_executable(orvl_fake_scrcpy ${CMAKE_CURRENT_LIST_DIR}/scrcpy/fake_scrcpy.cpp)
orvl_warnings(orvl_fake_scrcpy)
target_link_libraries(orvl_fake_scrcpy PRIVATE X11::X11)
set_target_properties(orvl_fake_scrcpy PROPERTIES OUTPUT_NAME scrcpy RUNTIME_OUTPUT_DIRECTORY ${ORVL_FAKES_DIR})
add_dependencies(orvl_fakes orvl_fake_scrcpy)
