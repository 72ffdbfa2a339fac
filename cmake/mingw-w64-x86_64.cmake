# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant: in GCC 12 only it has
# std::thread, std::jthread and the mutexes). The tests run under Wine as the cross-compiling emulator.
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVL_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot and from the dependency build, never from the host;
# programs (wine, pkg-config) still come from the host. scripts/mingw-deps writes the list of its install
# prefixes into its cache, read anew at every configure (a new version there is found without a new tree);
# -DORVL_MINGW_DEPS_PREFIXES=<list> gives a tree its own.
if(NOT DEFINED ORVL_MINGW_DEPS_PREFIXES)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_orvl_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(_orvl_cache "$ENV{HOME}/.cache")
  endif()
  if(EXISTS "${_orvl_cache}/orvl-mingw-deps/prefixes.cmake")
    include("${_orvl_cache}/orvl-mingw-deps/prefixes.cmake")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${ORVL_MINGW_TRIPLE} ${ORVL_MINGW_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the cross libraries' .pc files.
set(_orvl_pc_dirs /usr/${ORVL_MINGW_TRIPLE}/lib/pkgconfig)
foreach(prefix IN LISTS ORVL_MINGW_DEPS_PREFIXES)
  list(PREPEND _orvl_pc_dirs ${prefix}/lib/pkgconfig ${prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" _orvl_pc_dirs "${_orvl_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_orvl_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# The GCC and C++ runtimes are linked in, so a program starts under Wine (or on a Windows machine) without the
# mingw DLLs beside it or on its path: -static takes the static winpthread, libstdc++, libgcc and zlib.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ORVL_WINE NAMES wine)
if(ORVL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVL_WINE})
endif()
