# pdsmake as the build runs it: a description with a file on sectors gives
# an image of the expected size; a bad one fails with its line and leaves
# no image behind.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/boot.bin "boot sector")
file(WRITE ${WORK}/good.txt "# a boot disk\ndisk 2D\nfile boot.bin 0 0 1\ndisk 2DD\n")
execute_process(COMMAND ${PDSMAKE} ${WORK}/good.txt ${WORK}/good.pds RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pdsmake failed: ${err}")
endif()
file(SIZE ${WORK}/good.pds size)
# 2D: 5 + 84 + 80 x 16 x (6 + 256); 2DD: 5 + 164 + 160 x 16 x 262
math(EXPR expect "5 + 84 + 80 * 16 * 262 + 5 + 164 + 160 * 16 * 262")
if(NOT size EQUAL expect)
  message(FATAL_ERROR "image of ${size} bytes, expected ${expect}")
endif()
file(READ ${WORK}/good.pds head LIMIT 20 HEX)
if(NOT head MATCHES "^7064730a0010000001014002626f6f7420736563")
  message(FATAL_ERROR "unexpected start of the image: ${head}")
endif()

file(WRITE ${WORK}/bad.txt "disk 2D\nfile missing.bin 0 0 1\n")
execute_process(COMMAND ${PDSMAKE} ${WORK}/bad.txt ${WORK}/bad.pds RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "line 2: cannot read missing.bin" OR EXISTS ${WORK}/bad.pds)
  message(FATAL_ERROR "a bad description was taken: rc ${rc}: ${err}")
endif()
