# Runs pcrun on the project's ROM set with the self-check switch on and checks
# the files it writes: the mailbox and the no-disk text in main RAM (BASIC
# mode 0 keeps the text rows in main RAM at 0xF300), a PNG of the screen and
# the run's sound as a WAV.
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${PCRUN} --boot ${BOOT} --frames 600 --dipsw 1831
          --ram ${OUT}/ram.bin --text-ram ${OUT}/tvram.bin --png ${OUT}/screen.png
          --wav ${OUT}/sound.wav
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pcrun failed (${rc}): ${out}${err}")
endif()
# The logo takes 255 frames; 345 frames of 28 rows of 64 ticks follow.
if(NOT out MATCHES "pcrun: 600 frames, 6182[0-9][0-9] ticks, CPU1 at [0-9A-F]+, screen [0-9a-f]+")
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
# The WAV's sizes are set and its data is the whole run: 600 frames of about
# 17.9 ms at 44100 Hz, 4 bytes a frame.
file(SIZE ${OUT}/sound.wav wav_size)
file(READ ${OUT}/sound.wav riff LIMIT 4)
file(READ ${OUT}/sound.wav size_field OFFSET 40 LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" size_field "${size_field}")
math(EXPR data_size "0x${size_field}")
math(EXPR expected "${wav_size} - 44")
if(NOT riff STREQUAL "RIFF" OR NOT data_size EQUAL expected OR data_size LESS 1800000)
  message(FATAL_ERROR "sound.wav: ${riff}, ${wav_size} bytes, data size ${data_size}")
endif()
if(EXISTS ${OUT}/sound.wav.part)
  message(FATAL_ERROR "sound.wav.part left behind")
endif()
