# Compresses IN into OUT as Debian compresses its manual pages and changelogs: gzip -9n, with
# neither name nor time stamp, so every build gives the same bytes.
#   cmake -DIN=norl.1 -DOUT=norl.1.gz -P gzip.cmake
find_program(NORL_GZIP gzip REQUIRED)
execute_process(COMMAND ${NORL_GZIP} -9nc INPUT_FILE ${IN} OUTPUT_FILE ${OUT}
                RESULT_VARIABLE nCode)
if(NOT nCode EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN}: ${nCode}")
endif()
