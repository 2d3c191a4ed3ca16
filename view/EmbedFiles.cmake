# Writes a C++ source that defines the report's page as byte arrays: the HTML, the style sheet and
# the script, each of the last two joined from the page's files in the order given.
# Run as: cmake -DOUTPUT=<file.cpp> -DHTML=<report.html> "-DCSS=<a.css;...>"
#         "-DSCRIPT=<a.js;...>" -DSCRIPT_OUTPUT=<report.js> -P EmbedFiles.cmake
# The script's files go inside one function, in strict mode, each after a line that names it, so
# the names at their top level stay the page's own; SCRIPT_OUTPUT receives the joined script, so
# that the JavaScript the page runs can be checked as it is. Bytes rather than string literals, so
# no character of the files needs escaping.
file(READ ${HTML} page_HTML)
set(page_CSS "")
foreach(file IN LISTS CSS)
  file(READ ${file} text)
  string(APPEND page_CSS "${text}")
endforeach()
set(page_SCRIPT "(function () {\n'use strict';\n")
foreach(file IN LISTS SCRIPT)
  file(READ ${file} text)
  get_filename_component(name ${file} NAME)
  string(APPEND page_SCRIPT "\n// ${name}\n${text}")
endforeach()
string(APPEND page_SCRIPT "})();\n")
file(WRITE ${SCRIPT_OUTPUT}.new "${page_SCRIPT}")
file(COPY_FILE ${SCRIPT_OUTPUT}.new ${SCRIPT_OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${SCRIPT_OUTPUT}.new)

set(code "// Generated from the files of view/page/ by view/EmbedFiles.cmake; do not edit.\n")
string(APPEND code "#include \"view/ReportTemplate.h\"\n\nnamespace {\n")
foreach(name HTML CSS SCRIPT)
  string(HEX "${page_${name}}" hex)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND code "const char k${name}[${size} + 1] = {${bytes}'\\0'};\n")
  set(size_${name} ${size})
endforeach()
string(APPEND code "}  // namespace\n\nnamespace report_template {\n")
string(APPEND code "std::string_view Html() { return {kHTML, ${size_HTML}}; }\n")
string(APPEND code "std::string_view Css() { return {kCSS, ${size_CSS}}; }\n")
string(APPEND code "std::string_view Script() { return {kSCRIPT, ${size_SCRIPT}}; }\n")
string(APPEND code "}  // namespace report_template\n")
file(WRITE ${OUTPUT}.new "${code}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
