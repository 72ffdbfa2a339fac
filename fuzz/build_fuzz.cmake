# cmake -DSOURCE_DIR=<fuzz folder> -DBUILD_DIR=<tree> -DCLANGXX=<clang++> -DJOBS=<n> [-DLAUNCHER=<ccache>]
#       -P build_fuzz.cmake
# Configures the fuzz folder with clang in its own tree and builds every target there.
foreach(var SOURCE_DIR BUILD_DIR CLANGXX JOBS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()

set(launcher)
if(LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
                        -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo ${launcher}
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the fuzz build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} -j ${JOBS} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()
