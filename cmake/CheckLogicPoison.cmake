# Run as a test: checks that platform/logic_poison.h stops what it should.
# A logic file that includes the usual standard headers must compile with
# it; each snippet below, one call the logic must not make, must compile
# without it and not with it.
#   cmake -DCXX=compiler -DHEADER=platform/logic_poison.h -DWORK=dir -P CheckLogicPoison.cmake
set(prelude "#include <unistd.h>\n#include <chrono>\n#include <cstdio>\n#include <cstdlib>\n#include <ctime>\n#include <fstream>\n#include <iostream>\n#include <thread>\n#include <algorithm>\n#include <array>\n#include <atomic>\n#include <cstring>\n#include <functional>\n#include <memory>\n#include <mutex>\n#include <optional>\n#include <span>\n#include <string>\n#include <string_view>\n#include <vector>\n")
set(allowed "int f(char* b) { std::snprintf(b, 4, \"%d\", 1); return std::atoi(b); }")
# Each snippet writes @ for its semicolons (a CMake list separates on them).
set(forbidden
  "void f() { std::FILE* f = std::fopen(\"x\", \"rb\")@ (void)f@ }"
  "void f() { std::printf(\"x\")@ }"
  "void f() { std::puts(\"x\")@ }"
  "void f() { std::ofstream out(\"x\")@ }"
  "void f() { std::cout << 1@ }"
  "void f() { std::exit(0)@ }"
  "const char* f() { return std::getenv(\"HOME\")@ }"
  "long f() { return static_cast<long>(std::time(nullptr))@ }"
  "long f() { return static_cast<long>(std::clock())@ }"
  "auto f() { return std::chrono::steady_clock::now()@ }"
  "void f() { std::this_thread::sleep_for(std::chrono::milliseconds(1))@ }"
  "void f() { ::usleep(1)@ }")

file(MAKE_DIRECTORY ${WORK})
function(compiles code poisoned result)
  file(WRITE ${WORK}/probe.cpp "${prelude}${code}\n")
  set(force)
  if(poisoned)
    set(force -include ${HEADER})
  endif()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${force} ${WORK}/probe.cpp
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

compiles("${allowed}" TRUE ok)
if(NOT ok)
  message(FATAL_ERROR "a logic file with the usual headers does not compile with ${HEADER}")
endif()
set(missed)
foreach(snippet IN LISTS forbidden)
  string(REPLACE "@" ";" code "${snippet}")
  compiles("${code}" FALSE plain)
  if(NOT plain)
    message(FATAL_ERROR "the probe does not compile even without ${HEADER}: ${code}")
  endif()
  compiles("${code}" TRUE ok)
  if(ok)
    list(APPEND missed "${snippet}")
  endif()
endforeach()
if(missed)
  list(JOIN missed "\n  " text)
  message(FATAL_ERROR "${HEADER} lets these through:\n  ${text}")
endif()
list(LENGTH forbidden count)
message(STATUS "the logic poison stops all ${count} forbidden calls")
