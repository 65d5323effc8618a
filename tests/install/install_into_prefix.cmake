# The fixture of the install tests: installs the build tree BUILD_DIR into PREFIX as a user's
# `cmake --install BUILD_DIR --prefix PREFIX` would, after removing what an earlier run left there.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed: ${result}")
endif()
