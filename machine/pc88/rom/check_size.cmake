# Fails unless FILE is exactly SIZE bytes.
file(SIZE ${FILE} _size)
if(NOT _size EQUAL ${SIZE})
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE} is ${_size} bytes, not ${SIZE}")
endif()
