# Registers a GoogleTest binary with ctest as one test per test suite (one
# process per suite instead of one per test case): the suite names are read
# from the binary when ctest starts, so new tests need no CMake change, and a
# failing entry is named after its suite while gtest's own output names the
# failing case.
#
#   gp58_add_grouped_tests(TARGET [SLOW_SUITES regex] [TIMEOUT seconds])
#
# Suites whose name matches SLOW_SUITES carry the ctest label "slow", so that
# a run can leave them out (ctest -LE slow).
function(gp58_add_grouped_tests target)
  cmake_parse_arguments(arg "" "SLOW_SUITES;TIMEOUT" "" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_grouped.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(gp58_binary \"$<TARGET_FILE:${target}>\")
set(gp58_slow \"${arg_SLOW_SUITES}\")
set(gp58_timeout \"${arg_TIMEOUT}\")
include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GroupedTestsList.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
