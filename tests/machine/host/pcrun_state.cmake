# pcrun's snapshot options end to end: pdsmake puts the guest on a disk,
# pcrun runs it and saves a snapshot; loaded and saved again at once, the
# snapshot comes back byte for byte; loaded and run on, the guest goes on
# from where it was; a damaged snapshot is refused with a message and exit 1.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${PROGRAM} DESTINATION ${WORK})
get_filename_component(_name ${PROGRAM} NAME)
file(WRITE ${WORK}/disk.txt "disk 2D\nfile ${_name} 0 0 1\n")
execute_process(COMMAND ${PDSMAKE} ${WORK}/disk.txt ${WORK}/guest.pds RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pdsmake: ${err}")
endif()

function(pcrun expect_rc)
  execute_process(COMMAND ${PCRUN} --boot ${BOOT} --disk ${WORK}/guest.pds ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "pcrun ${ARGN}: exit ${rc}, wanted ${expect_rc}: ${out}${err}")
  endif()
  set(pcrun_err "${err}" PARENT_SCOPE)
endfunction()
# The guest's step counter (mailbox 0xB000 + 2) in a RAM dump.
function(steps ram out)
  file(READ ${ram} bytes OFFSET 45056 LIMIT 8 HEX)
  string(SUBSTRING "${bytes}" 0 4 mark)
  string(SUBSTRING "${bytes}" 4 2 lo)
  string(SUBSTRING "${bytes}" 6 2 hi)
  string(SUBSTRING "${bytes}" 12 2 status)
  if(NOT mark STREQUAL "5347" OR NOT status STREQUAL "00")
    message(FATAL_ERROR "${ram}: the guest is not running well: ${bytes}")
  endif()
  math(EXPR n "0x${hi}${lo}")
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Every start, a load's too, shows the logo for 255 frames before the
# machine runs.
# A snapshot's bytes in hex, but for what loading a record marks in the CRT
# controller's: the requests to draw the whole text layer again (mode bits 6
# and 7, record byte 15) and status bit 6 (byte 16).
function(settled file out)
  file(READ ${file} hex HEX)
  string(FIND "${hex}" "4352544315000000" at)  # "CRTC", 21 bytes
  if(at LESS 0)
    message(FATAL_ERROR "${file}: no CRT controller record")
  endif()
  math(EXPR mode "${at} + 16 + 15 * 2")
  string(SUBSTRING "${hex}" ${mode} 4 bytes)
  math(EXPR m "0x${bytes}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR m "(${m} & 0x3FBF) | 0x10000" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${m}" 3 4 bytes)
  string(SUBSTRING "${hex}" 0 ${mode} head)
  math(EXPR rest "${mode} + 4")
  string(SUBSTRING "${hex}" ${rest} -1 tail)
  set(${out} "${head}${bytes}${tail}" PARENT_SCOPE)
endfunction()

pcrun(0 --frames 345 --save-state ${WORK}/a.SV0 --ram ${WORK}/a.ram)
steps(${WORK}/a.ram saved)
pcrun(0 --load-state ${WORK}/a.SV0 --frames 0 --save-state ${WORK}/b.SV0)
settled(${WORK}/a.SV0 a)
settled(${WORK}/b.SV0 b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "a snapshot loaded and saved again changed")
endif()
pcrun(0 --load-state ${WORK}/a.SV0 --frames 315 --ram ${WORK}/c.ram)
steps(${WORK}/c.ram later)
if(NOT later GREATER saved)
  message(FATAL_ERROR "after the load the guest did not go on: ${saved} steps, then ${later}")
endif()

file(READ ${WORK}/a.SV0 header LIMIT 16)
file(WRITE ${WORK}/bad.SV0 "${header}")
pcrun(1 --load-state ${WORK}/bad.SV0 --frames 1)
if(NOT pcrun_err MATCHES "too short")
  message(FATAL_ERROR "a damaged snapshot: ${pcrun_err}")
endif()
