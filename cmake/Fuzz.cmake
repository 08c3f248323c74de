# The fuzz targets (tests/fuzz/*_fuzz.cpp), one program each. With GP58_FUZZ
# (Clang) they are linked with libFuzzer for scripts/fuzz.sh; in every other
# build they are linked with a driver that runs them once over their inputs,
# and the tests run each over its seeds and its saved findings.
set(GP58_FUZZ_TARGETS explode pcx illustration article issue s3m script)
set(GP58_FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)

if(NOT GP58_FUZZ)
  # Seeds from the demo issue and small inputs made in code.
  add_executable(gp58-fuzz-seeds tests/fuzz/make_seeds.cpp)
  target_link_libraries(gp58-fuzz-seeds PRIVATE gp58_tools)
  add_custom_command(OUTPUT ${GP58_FUZZ_SEEDS}/.written
    COMMAND gp58-fuzz-seeds ${DEMO_ISSUE} ${GP58_FUZZ_SEEDS}
    COMMAND ${CMAKE_COMMAND} -E touch ${GP58_FUZZ_SEEDS}/.written
    DEPENDS gp58-fuzz-seeds ${DEMO_ISSUE}
    COMMENT "Writing the fuzz seeds"
    VERBATIM)
  add_custom_target(gp58-fuzz-seed-corpus ALL DEPENDS ${GP58_FUZZ_SEEDS}/.written)
endif()

foreach(name ${GP58_FUZZ_TARGETS})
  set(target gp58-fuzz-${name})
  add_executable(${target} tests/fuzz/${name}_fuzz.cpp)
  target_link_libraries(${target} PRIVATE gp58_tools)
  if(GP58_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(runner_args -runs=0)
  else()
    target_sources(${target} PRIVATE tests/fuzz/run_corpus.cpp)
    set(runner_args)
  endif()
  # Inputs: the seeds, findings kept as regression inputs, and for explode
  # the implode fixtures.
  set(inputs ${GP58_FUZZ_SEEDS}/${name})
  if(name STREQUAL "explode")
    set(inputs ${CMAKE_SOURCE_DIR}/tests/fixtures/implode)
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${name})
    list(APPEND inputs ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${name})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${target} ${runner_args} ${inputs})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600)
endforeach()
