# Writes a C++ source that defines the report's page files as byte arrays.
# Run as: cmake -DOUTPUT=<file.cpp> -DHTML=<report.html> -DCSS=<report.css> -DSCRIPT=<report.js>
#         -P EmbedFiles.cmake
# Bytes rather than string literals, so no character of the files needs escaping.
set(code "// Generated from view/report.html, view/report.css and view/report.js; do not edit.\n")
string(APPEND code "#include \"view/ReportTemplate.h\"\n\nnamespace {\n")
foreach(name HTML CSS SCRIPT)
  file(READ ${${name}} hex HEX)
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
