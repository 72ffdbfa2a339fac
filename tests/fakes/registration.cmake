# The stand-ins for the Windows registration and clean-up programs and for cargo, built into
# ${ORVL_FAKES_DIR} under the names the launcher starts: "reg", "powershell", "ie4uinit.exe", "cmd" and
# "cargo". The tests' harness for them is orvl/testing/fake_registration.hpp in tests/support; each
# program says in its source what it does. A Windows build has no fake reg: there the tests use the
# system's own reg.exe (Wine's), in the tree's own prefix. Its cmd stays a stand-in: the real one would
# carry out the clean-up's taskkill against every program of the prefix.
orvl_require_package(nlohmann_json 3.11 DEBIAN nlohmann-json3-dev)

set(ORVL_FAKE_REGISTRATION_PROGRAMS powershell ie4uinit cmd cargo)
if(NOT WIN32)
  list(APPEND ORVL_FAKE_REGISTRATION_PROGRAMS reg)
endif()
foreach(fake IN LISTS ORVL_FAKE_REGISTRATION_PROGRAMS)
  add_executable(orvl_fake_${fake} ${CMAKE_CURRENT_LIST_DIR}/${fake}/fake_${fake}.cpp)
  orvl_warnings(orvl_fake_${fake})
  target_link_libraries(orvl_fake_${fake} PRIVATE orvl_fake_system nlohmann_json::nlohmann_json)
  set_target_properties(orvl_fake_${fake} PROPERTIES OUTPUT_NAME ${fake} RUNTIME_OUTPUT_DIRECTORY ${ORVL_FAKES_DIR})
  add_dependencies(orvl_fakes orvl_fake_${fake})
endforeach()
set_target_properties(orvl_fake_ie4uinit PROPERTIES SUFFIX ".exe")

