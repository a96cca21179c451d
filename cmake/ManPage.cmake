# cmake -DPROGRAM=<executable> -DOUTPUT=<file> [-DGZIP=<gzip>] -P ManPage.cmake
# Writes the manual page that the program prints with "--man" (from its own
# option table) to OUTPUT and, with GZIP, its compressed form OUTPUT.gz as
# Debian installs man pages (gzip -9n: no name, no time stamp, so the same
# page gives the same bytes). A failed run leaves no page behind.
execute_process(COMMAND ${PROGRAM} --man OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${PROGRAM} --man failed: ${result}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz.tmp
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.gz.tmp)
    message(FATAL_ERROR "gzip of ${OUTPUT} failed: ${result}")
  endif()
  file(RENAME ${OUTPUT}.gz.tmp ${OUTPUT}.gz)
endif()
