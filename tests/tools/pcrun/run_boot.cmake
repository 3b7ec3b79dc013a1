# Runs pcrun on the project's ROM set with the self-check switch on and checks
# the files it writes: the mailbox and the no-disk text in main RAM (BASIC
# mode 0 keeps the text rows in main RAM at 0xF300), and a PNG of the screen.
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${PCRUN} --boot ${BOOT} --frames 300 --dipsw 1831
          --ram ${OUT}/ram.bin --text-ram ${OUT}/tvram.bin --png ${OUT}/screen.png
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pcrun failed (${rc}): ${out}${err}")
endif()
if(NOT out MATCHES "pcrun: 300 frames, 4998[0-9][0-9] ticks")
  message(FATAL_ERROR "unexpected summary: ${out}")
endif()
file(SIZE ${OUT}/ram.bin ram_size)
file(SIZE ${OUT}/tvram.bin tvram_size)
if(NOT ram_size EQUAL 65536 OR NOT tvram_size EQUAL 4096)
  message(FATAL_ERROR "RAM files of ${ram_size} and ${tvram_size} bytes")
endif()
file(READ ${OUT}/ram.bin mailbox OFFSET 33792 LIMIT 4 HEX)       # 0x8400
if(NOT mailbox STREQUAL "434b5000")  # 'C' 'K', banks 'P' with no extended RAM (no ERAMSize)
  message(FATAL_ERROR "mailbox: ${mailbox}")
endif()
file(READ ${OUT}/ram.bin text OFFSET 63558 LIMIT 18)              # 0xF300 + 11 * 120 + 30
if(NOT text STREQUAL "No disk in drive 1")
  message(FATAL_ERROR "screen text: ${text}")
endif()
file(READ ${OUT}/screen.png magic LIMIT 4 HEX)
if(NOT magic STREQUAL "89504e47")
  message(FATAL_ERROR "screen.png is not a PNG")
endif()
