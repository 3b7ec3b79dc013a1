# cmake -DCARTSUM=<tool> -DWORK=<folder> -P check_offsets.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPEAT "A" 32768 _image)  # a 32 KB image
file(WRITE ${WORK}/in.bin "${_image}")

set(_failures "")

# Refused: nothing is written.
foreach(offset "-48" "-0x40" "+0x7FC0" "0x7FC1" "0x8000" "32768" "99999999999999999999999"
               "0x10000000000000000" "18446744073709551615" "0x7FC0junk" "x7FC0" "")
  file(REMOVE ${WORK}/out.bin)
  execute_process(COMMAND ${CARTSUM} ${WORK}/in.bin ${WORK}/out.bin "${offset}"
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(_rc EQUAL 0 OR EXISTS ${WORK}/out.bin OR EXISTS ${WORK}/out.bin.part)
    list(APPEND _failures "offset \"${offset}\" was taken (exit ${_rc})")
  endif()
endforeach()

# Taken: the last header that fits, in hex and in decimal.
foreach(offset "0x7FC0" "32704")
  file(REMOVE ${WORK}/out.bin)
  execute_process(COMMAND ${CARTSUM} ${WORK}/in.bin ${WORK}/out.bin "${offset}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${WORK}/out.bin)
    list(APPEND _failures "offset \"${offset}\" was refused (exit ${_rc})")
    continue()
  endif()
  file(SIZE ${WORK}/out.bin _size)
  file(READ ${WORK}/out.bin _pair OFFSET 32732 LIMIT 4 HEX)  # 0x7FDC
  # 32764 bytes of "A" (0x41) plus 0xFF, 0xFF, 0, 0: sum 0x80FA, complement 0x7F05.
  if(NOT _size EQUAL 32768 OR NOT _pair STREQUAL "057ffa80")
    list(APPEND _failures "offset \"${offset}\": ${_size} bytes, pair ${_pair}")
  endif()
endforeach()

if(_failures)
  string(REPLACE ";" "\n" _msg "${_failures}")
  message(FATAL_ERROR "${_msg}")
endif()
