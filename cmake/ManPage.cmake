# cmake -DPROGRAM=<executable> -DOUTPUT=<file> -P ManPage.cmake
# Writes the manual page that the program prints with "--man" (from its own
# option table); a failed run leaves no page behind.
execute_process(COMMAND ${PROGRAM} --man OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${PROGRAM} --man failed: ${result}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
