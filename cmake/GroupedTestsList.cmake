# Run by ctest (through TEST_INCLUDE_FILES): lists the suites of gp58_binary
# and adds one test for each. See GroupedTests.cmake.
if(NOT EXISTS "${gp58_binary}")
  add_test(gp58_tests_not_built "${gp58_binary}")
  return()
endif()
execute_process(COMMAND "${gp58_binary}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  # Keep the failure visible as a failing test rather than an empty run.
  add_test(gp58_tests_list "${gp58_binary}" --gtest_list_tests)
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # Suite lines start in column 0 and end with "." (typed suites add a
  # "  # TypeParam = ..." comment); test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
foreach(suite IN LISTS suites)
  add_test("${suite}" "${gp58_binary}" "--gtest_filter=${suite}.*" --gtest_brief=1)
  set_tests_properties("${suite}" PROPERTIES TIMEOUT "${gp58_timeout}")
  if(gp58_slow AND suite MATCHES "${gp58_slow}")
    set_tests_properties("${suite}" PROPERTIES LABELS slow)
  endif()
endforeach()
