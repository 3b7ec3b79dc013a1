# The collection as the launcher expects to find it under its install folder:
#   arvel1\arvel.exe, arvel2\arvel2.exe, arvel3\arvel3.exe   builds of osprey
#   arvel4\merlin.exe, arvel5\kestrel.exe                    the console titles
#   manual\orbnotes.txt                                      the collection's notes
# laid out in <build>/collection by the target `collection`. Point the
# launcher's registry value "apppath" at it (tools/run.sh does).
set(COLLECTION_DIR ${CMAKE_BINARY_DIR}/collection CACHE INTERNAL "")
set(_notes ${CMAKE_SOURCE_DIR}/cmake/collection/orbnotes.txt)
set(_copies
  "$<TARGET_FILE:osprey>" arvel1/arvel.exe
  "$<TARGET_FILE:osprey>" arvel2/arvel2.exe
  "$<TARGET_FILE:osprey>" arvel3/arvel3.exe
  "$<TARGET_FILE:merlin>" arvel4/merlin.exe
  "$<TARGET_FILE:kestrel>" arvel5/kestrel.exe
  "${_notes}" manual/orbnotes.txt)
set(_commands)
set(_outputs)
list(LENGTH _copies _n)
math(EXPR _last "${_n} - 1")
foreach(i RANGE 0 ${_last} 2)
  math(EXPR j "${i} + 1")
  list(GET _copies ${i} _from)
  list(GET _copies ${j} _to)
  get_filename_component(_folder ${COLLECTION_DIR}/${_to} DIRECTORY)
  list(APPEND _commands COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
                        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_from} ${COLLECTION_DIR}/${_to})
  list(APPEND _outputs ${COLLECTION_DIR}/${_to})
endforeach()
add_custom_command(OUTPUT ${_outputs}
  ${_commands}
  DEPENDS osprey merlin kestrel ${_notes}
  COMMENT "Laying out the collection in ${COLLECTION_DIR}"
  VERBATIM)
add_custom_target(collection ALL DEPENDS ${_outputs})
