# cmake -DSOURCE_DIR=<fuzz folder> -DBUILD_DIR=<tree> -DCLANGXX=<clang++> -DSECONDS=<n> -P run_fuzz.cmake
# Builds the fuzzer with clang in its own tree and runs it for SECONDS seconds over a copy of the
# seed corpus; any crash, sanitizer report, leak, hang over 10 s or allocation past 2 GiB fails.
foreach(var SOURCE_DIR BUILD_DIR CLANGXX SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
                        -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the fuzz build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the fuzzer failed")
endif()

# New inputs go to a scratch folder, so the committed seeds stay as they are.
set(work ${BUILD_DIR}/corpus)
file(MAKE_DIRECTORY ${work} ${BUILD_DIR}/artifacts)
execute_process(COMMAND ${BUILD_DIR}/orvl_fuzz_decode_image -max_total_time=${SECONDS} -timeout=10
                        -rss_limit_mb=2048 -dict=${SOURCE_DIR}/png.dict
                        -artifact_prefix=${BUILD_DIR}/artifacts/ -print_final_stats=1
                        ${work} ${SOURCE_DIR}/corpus
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the fuzzer found a failing input; see ${BUILD_DIR}/artifacts")
endif()
