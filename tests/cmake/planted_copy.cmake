# For the tests of the build's checks: run_check runs CHECK on the copy of the sources in
# WORK_DIR; included, this makes the copy and fails unless the copy as it is passes the check.

function(run_check result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/src -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR} DESTINATION ${WORK_DIR})
run_check(code output)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the sources as they are fail ${CHECK}:\n${output}")
endif()
