# The demo title through pcrun's command line: a key script starts play and
# a joystick script moves the ship (the game's state at 8402h, the ship's x
# at 8419h); a script with a bad line is refused with its line number.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/keys.txt "# SPACE on the title screen\n700 down SPACE\n704 up SPACE\n")
file(WRITE ${WORK}/pad.txt "760 right\n770\n")
execute_process(
  COMMAND ${PCRUN} --boot ${BOOT} --conf ${CONF} --disk ${DISK} --save ${WORK}/starfall.sav
          --keys ${WORK}/keys.txt --pad ${WORK}/pad.txt --frames 800 --ram ${WORK}/ram.bin
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pcrun (${rc}): ${out}${err}")
endif()
file(READ ${WORK}/ram.bin state OFFSET 33794 LIMIT 1 HEX)    # 0x8402
file(READ ${WORK}/ram.bin x OFFSET 33817 LIMIT 2 HEX)        # 0x8419
if(NOT state STREQUAL "01" OR NOT x STREQUAL "5801")
  message(FATAL_ERROR "state ${state}, ship at ${x} (little-endian): wanted 01 and 5801 (0x130 + 10 x 4)")
endif()

file(WRITE ${WORK}/bad.txt "700 down SPACE\n704 jump SPACE\n")
execute_process(
  COMMAND ${PCRUN} --boot ${BOOT} --conf ${CONF} --disk ${DISK} --keys ${WORK}/bad.txt --frames 1
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "bad.txt: line 2: \"down\" or \"up\"")
  message(FATAL_ERROR "a bad key script (${rc}): ${err}")
endif()
