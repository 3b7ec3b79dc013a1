# Fails when a console core folder includes a header of a folder above it or
# beside it, or when its library links one that is not below it.
#   cmake -DROOT=<source> -DLINKS_<library>=<a,b,...> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)


# What each folder may include (besides itself) and link.
set(below_core "")
set(below_cpu core)
set(below_ppu core)
set(below_sound core)
set(below_system core cpu ppu sound)

set(_bad "")
foreach(layer core cpu ppu sound system)
  set(_allowed ${layer} ${below_${layer}})

  file(GLOB_RECURSE _files ${ROOT}/console/${layer}/*.h ${ROOT}/console/${layer}/*.cpp)
  foreach(f IN LISTS _files)
    file(STRINGS ${f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"console/")
    foreach(line IN LISTS _includes)
      string(REGEX REPLACE ".*\"console/([a-z0-9_]+)/.*" "\\1" _folder "${line}")
      if(NOT _folder IN_LIST _allowed)
        file(RELATIVE_PATH _rel ${ROOT} ${f})
        list(APPEND _bad "${_rel} includes console/${_folder}, which is not below console/${layer}")
      endif()
    endforeach()
  endforeach()

  string(REPLACE "," ";" _links "${LINKS_console_${layer}}")
  foreach(lib IN LISTS _links)
    string(REGEX REPLACE "^console_" "" _target "${lib}")
    if(NOT _target IN_LIST below_${layer})
      list(APPEND _bad "console_${layer} links ${lib}, which is not below it")
    endif()
  endforeach()
endforeach()

if(_bad)
  string(REPLACE ";" "\n" _msg "${_bad}")
  message(FATAL_ERROR "the console core's layers loop:\n${_msg}")
endif()
message(STATUS "console layers: core < cpu, ppu, sound < system")
