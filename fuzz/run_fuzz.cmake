# cmake -DSOURCE_DIR=<fuzz folder> -DBUILD_DIR=<tree> -DNAME=<target> -DDICT=<dictionary> -DSECONDS=<n>
#       -P run_fuzz.cmake
# Runs one fuzz target built by build_fuzz.cmake for SECONDS seconds over a copy of its seed corpus; any
# crash, sanitizer report, broken property, leak, hang over 10 s or allocation past 2 GiB fails.
foreach(var SOURCE_DIR BUILD_DIR NAME DICT SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${var}=...")
  endif()
endforeach()

# New inputs go to a scratch folder, so the committed seeds stay as they are.
set(work ${BUILD_DIR}/corpus/${NAME})
set(artifacts ${BUILD_DIR}/artifacts/${NAME})
file(MAKE_DIRECTORY ${work} ${artifacts})
execute_process(COMMAND ${BUILD_DIR}/orvl_fuzz_${NAME} -max_total_time=${SECONDS} -timeout=10
                        -rss_limit_mb=2048 -dict=${SOURCE_DIR}/${DICT}
                        -artifact_prefix=${artifacts}/ -print_final_stats=1
                        ${work} ${SOURCE_DIR}/corpus/${NAME}
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the fuzzer found a failing input; see ${artifacts}")
endif()
