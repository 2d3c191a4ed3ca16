# Renders a manual page as plain ASCII text with CR LF line ends, for hosts without man(1).
# Run as: cmake -DGROFF=<groff> -DINPUT=<page.1> -DOUTPUT=<page.txt> -P ManualText.cmake
# grotty's -c -b -u -o leave out every escape sequence and overstrike, so the text reads as it is.
execute_process(
  COMMAND ${GROFF} -man -Tascii -ww -P-c -P-b -P-u -P-o ${INPUT}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${INPUT} (${status}): ${warnings}")
endif()
if(NOT warnings STREQUAL "")
  message(WARNING "groff warns about ${INPUT}:\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
