# Writes the packed demo issue IN as a script OUT that puts it, in base64, in
# window.gp58DemoIssue.
find_program(BASE64 base64 REQUIRED)
execute_process(COMMAND ${BASE64} -w0 ${IN} OUTPUT_VARIABLE encoded RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "base64 failed on ${IN}")
endif()
file(WRITE ${OUT}.partial "// The demo issue built into gp58, in base64.\nwindow.gp58DemoIssue = \"${encoded}\";\n")
file(RENAME ${OUT}.partial ${OUT})
