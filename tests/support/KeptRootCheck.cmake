# Runs one case of PROGRAM with CORVANTA_KEEP_TEST_ROOT set: the program names its data root on
# stderr and leaves it in place; this check then removes it. PROGRAM and CASE come from -D.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env CORVANTA_KEEP_TEST_ROOT=1 ${PROGRAM} --gtest_filter=${CASE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${rc}):\n${out}\n${err}")
endif()
if(NOT err MATCHES "data root kept: ([^\n]+)")
  message(FATAL_ERROR "the program did not name its kept data root:\n${err}")
endif()
set(root "${CMAKE_MATCH_1}")
if(NOT IS_DIRECTORY "${root}" OR NOT root MATCHES "/corvanta-test-")
  message(FATAL_ERROR "the named data root ${root} is not there")
endif()
file(REMOVE_RECURSE "${root}")
