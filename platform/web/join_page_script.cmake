# Joins the page's script parts (PARTS, a ;-list of files, in order) into the
# one script OUT the page loads. The parts share one scope, as one file would:
# a page opened from file:// cannot load module scripts.
set(joined "// gp58's page script, joined by the build from platform/web/page/.\n'use strict';\n\n(function () {\n")
foreach(part ${PARTS})
  file(READ ${part} text)
  get_filename_component(name ${part} NAME)
  string(APPEND joined "\n// ===== ${name}\n${text}")
endforeach()
string(APPEND joined "})();\n")
file(WRITE ${OUT}.partial "${joined}")
file(RENAME ${OUT}.partial ${OUT})
