# The packer program as the build runs it: a good run writes whole blocks;
# bad settings and an impossible storage fail with a message.
set(_args --key 5c17d2e03fa1b6094e8d72c5a03b1f6e --mask 0x5a2c7e41)
file(REMOVE ${OUT})
execute_process(COMMAND ${RCPACK} ${_args} ${IN} ${OUT} RESULT_VARIABLE rc)
file(SIZE ${OUT} size)
math(EXPR rest "${size} % 16")
if(NOT rc EQUAL 0 OR NOT rest EQUAL 0 OR size EQUAL 0)
  message(FATAL_ERROR "packing failed: rc ${rc}, size ${size}")
endif()

execute_process(COMMAND ${RCPACK} --key 5c17 --mask 0x5a2c7e41 ${IN} ${OUT}.x
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "32 hexadecimal digits" OR EXISTS ${OUT}.x)
  message(FATAL_ERROR "a short key was taken: rc ${rc}: ${err}")
endif()

# The text is not a whole number of blocks: it cannot be stored as it is.
execute_process(COMMAND ${RCPACK} ${_args} --storage plain ${IN} ${OUT}.x
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot store" OR EXISTS ${OUT}.x)
  message(FATAL_ERROR "plain storage of a partial block was taken: rc ${rc}: ${err}")
endif()
