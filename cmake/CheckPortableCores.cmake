# Fails when a core source includes a platform header.
file(GLOB_RECURSE _files
  ${ROOT}/console/cpu/*.[ch]* ${ROOT}/console/ppu/*.[ch]* ${ROOT}/console/sound/*.[ch]*
  ${ROOT}/console/core/*.[ch]* ${ROOT}/console/system/*.[ch]* ${ROOT}/machine/*.[ch]*
  ${ROOT}/console/shell/portable/*.[ch]*
  ${ROOT}/frontend/portable/*.[ch]* ${ROOT}/debugtools/portable/*.[ch]*)
# A core folder's platform/ holds the host glue behind its seams, built
# outside the core library.
list(FILTER _files EXCLUDE REGEX "/machine/[a-z0-9_]+/platform/")
set(_bad "")
foreach(f IN LISTS _files)
  file(STRINGS ${f} _hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](windows|winbase|winuser|mmsystem|ddraw|dsound|dinput|objbase|unistd|pthread|sys/[a-z_]+)\\.h[>\"]")
  if(_hits)
    list(APPEND _bad "${f}: ${_hits}")
  endif()
endforeach()
if(_bad)
  string(REPLACE ";" "\n" _msg "${_bad}")
  message(FATAL_ERROR "platform headers in core sources:\n${_msg}")
endif()
message(STATUS "cores are portable")
