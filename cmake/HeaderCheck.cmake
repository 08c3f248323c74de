# Compiles every header of the project on its own (twice in one file, which
# also catches a missing include guard): a header that leans on what its
# includers happened to include first fails the build here.
function(gp58_add_header_check)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/format/*.h ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/shell/*.h
    ${CMAKE_SOURCE_DIR}/archive/*.h ${CMAKE_SOURCE_DIR}/issue/*.h ${CMAKE_SOURCE_DIR}/display/*.h
    ${CMAKE_SOURCE_DIR}/input/*.h ${CMAKE_SOURCE_DIR}/store/*.h ${CMAKE_SOURCE_DIR}/contents/*.h
    ${CMAKE_SOURCE_DIR}/reader/*.h ${CMAKE_SOURCE_DIR}/viewer/*.h ${CMAKE_SOURCE_DIR}/music/*.h
    ${CMAKE_SOURCE_DIR}/tools/*.h ${CMAKE_SOURCE_DIR}/tools/*/*.h ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/bench/*.h)
  # The browser front end's headers need Emscripten's.
  list(FILTER headers EXCLUDE REGEX "^platform/web/")
  set(sources)
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER "${header}" stem)
    set(source ${CMAKE_BINARY_DIR}/header-check/${stem}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(gp58-header-check OBJECT ${sources})
  target_link_libraries(gp58-header-check PRIVATE gp58_tools gp58_sdl GTest::gtest benchmark::benchmark)
endfunction()
