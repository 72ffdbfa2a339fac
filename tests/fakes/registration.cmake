# The stand-ins for the Windows registration and clean-up programs and for cargo, built into
# ${ORVL_FAKES_DIR} under the names the launcher starts: "reg", "powershell", "ie4uinit.exe", "cmd" and
# "cargo". The tests' harness for them is orvl/testing/fake_registration.hpp in tests/support; each
# program says in its source what it does.
orvl_require_package(nlohmann_json 3.11 DEBIAN nlohmann-json3-dev)

set(ORVL_FAKE_REGISTRATION_PROGRAMS reg powershell ie4uinit cmd cargo)
foreach(fake IN LISTS ORVL_FAKE_REGISTRATION_PROGRAMS)
  add_executable(orvl_fake_${fake} ${CMAKE_CURRENT_LIST_DIR}/${fake}/fake_${fake}.cpp)
  orvl_warnings(orvl_fake_${fake})
  target_include_directories(orvl_fake_${fake} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reg)
  target_link_libraries(orvl_fake_${fake} PRIVATE nlohmann_json::nlohmann_json)
  set_target_properties(orvl_fake_${fake} PROPERTIES OUTPUT_NAME ${fake} RUNTIME_OUTPUT_DIRECTORY ${ORVL_FAKES_DIR})
  add_dependencies(orvl_fakes orvl_fake_${fake})
endforeach()
set_target_properties(orvl_fake_ie4uinit PROPERTIES SUFFIX ".exe")

