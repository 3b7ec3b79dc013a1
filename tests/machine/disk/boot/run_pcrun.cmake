# pdsmake puts the boot program on a 2D disk, pcrun boots it on the project's
# ROM set with a difference file, and a second run finds the sector the
# first one wrote.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${PROGRAM} DESTINATION ${WORK})
file(WRITE ${WORK}/disk.txt "disk 2D\nfile boot_disk.bin 0 0 1\n")
execute_process(COMMAND ${PDSMAKE} ${WORK}/disk.txt ${WORK}/boot.pds RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pdsmake: ${err}")
endif()
foreach(run 1 2)
  execute_process(
    COMMAND ${PCRUN} --boot ${BOOT} --disk ${WORK}/boot.pds --save ${WORK}/title.sav --frames 120
            --ram ${WORK}/ram${run}.bin
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pcrun run ${run} (${rc}): ${out}${err}")
  endif()
  file(READ ${WORK}/ram${run}.bin mailbox OFFSET 45056 LIMIT 10 HEX)   # 0xB000
  # 'D' 'K' 'P' 0, the sum of an empty data track (1024 x 0xFF, 0xFC00 in 16 bits),
  # then 'W' 1 (written) on the first run and 'R' 1 (read back) on the second.
  if(run EQUAL 1)
    set(expect "444b500000fc5701a55a")
  else()
    set(expect "444b500000fc5201a55a")
  endif()
  if(NOT mailbox STREQUAL expect)
    message(FATAL_ERROR "run ${run}: mailbox ${mailbox}, expected ${expect}")
  endif()
endforeach()
