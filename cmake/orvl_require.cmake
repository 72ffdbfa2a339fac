# Every library, program and test of the project is always built. A dependency that is missing stops the
# configure step with the Debian package to install, instead of quietly leaving a part of the project out.

function(_orvl_missing what debian)
  message(FATAL_ERROR "${what} not found: install the Debian package(s) ${debian} "
                      "(scripts/install-deps installs everything the build and the tests need)")
endfunction()

# Macros, not functions: the variables find_package and pkg_check_modules set must reach the caller.
# orvl_require_package(<Name> DEBIAN <pkg...> [find_package arguments...])
macro(orvl_require_package name)
  cmake_parse_arguments(_ORVL_REQ "" "" "DEBIAN" ${ARGN})
  find_package(${name} ${_ORVL_REQ_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${name}_FOUND)
    _orvl_missing("${name}" "${_ORVL_REQ_DEBIAN}")
  endif()
endmacro()

# orvl_require_modules(<prefix> DEBIAN <pkg...> MODULES <pkg-config module...>): PkgConfig::<prefix>.
macro(orvl_require_modules prefix)
  cmake_parse_arguments(_ORVL_REQ "" "" "DEBIAN;MODULES" ${ARGN})
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${_ORVL_REQ_MODULES})
  if(NOT ${prefix}_FOUND)
    _orvl_missing("pkg-config module(s) ${_ORVL_REQ_MODULES}" "${_ORVL_REQ_DEBIAN}")
  endif()
endmacro()

# orvl_require_library(<var> <library name> DEBIAN <pkg...>)
function(orvl_require_library var lib)
  cmake_parse_arguments(R "" "" "DEBIAN" ${ARGN})
  find_library(${var} ${lib})
  if(NOT ${var})
    _orvl_missing("library ${lib}" "${R_DEBIAN}")
  endif()
endfunction()

# orvl_require_program(<var> DEBIAN <pkg...> NAMES <program...>)
function(orvl_require_program var)
  cmake_parse_arguments(R "" "" "DEBIAN;NAMES" ${ARGN})
  find_program(${var} NAMES ${R_NAMES})
  if(NOT ${var})
    _orvl_missing("program ${R_NAMES}" "${R_DEBIAN}")
  endif()
endfunction()
