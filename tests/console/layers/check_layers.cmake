# Fails when a core's layers loop: when a folder includes a header of a layer
# it may not see, or when its library links one it may not use.
#   console: each console core folder sees only the folders below it.
#     cmake -DROOT=<source> -DPART=console -DLINKS_<library>=<a,b,...> -P check_layers.cmake
#   machine: nothing under machine/ sees the shells above it.
#     cmake -DROOT=<source> -DPART=machine -DLINKS=<library>:<linked>:<its folder>,... -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# The includes of the files that name a folder after `prefix` ("console/":
# console/<folder>/...; "": <folder>/...), as "<file>|<folder>|<header>" into
# `out`.
function(included_folders out prefix)
  set(_found "")
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${prefix}[a-z0-9_]+/")
    file(RELATIVE_PATH _rel ${ROOT} ${f})
    foreach(line IN LISTS _includes)
      string(REGEX REPLACE ".*[<\"]${prefix}([a-z0-9_]+)/.*" "\\1" _folder "${line}")
      string(REGEX REPLACE ".*[<\"]([^>\"]+)[>\"].*" "\\1" _header "${line}")
      list(APPEND _found "${_rel}|${_folder}|${_header}")
    endforeach()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

set(_bad "")

if(PART STREQUAL "console")
  # What each folder may include (besides itself) and link.
  set(below_core "")
  set(below_cpu core)
  set(below_ppu core)
  set(below_sound core)
  set(below_system core cpu ppu sound)

  foreach(layer core cpu ppu sound system)
    set(_allowed ${layer} ${below_${layer}})
    file(GLOB_RECURSE _files ${ROOT}/console/${layer}/*.h ${ROOT}/console/${layer}/*.cpp)
    included_folders(_includes "console/" ${_files})
    foreach(hit IN LISTS _includes)
      string(REPLACE "|" ";" hit "${hit}")
      list(GET hit 0 _file)
      list(GET hit 1 _folder)
      if(NOT _folder IN_LIST _allowed)
        list(APPEND _bad "${_file} includes console/${_folder}, which is not below console/${layer}")
      endif()
    endforeach()

    string(REPLACE "," ";" _links "${LINKS_console_${layer}}")
    foreach(lib IN LISTS _links)
      string(REGEX REPLACE "^console_" "" _target "${lib}")
      if(NOT _target IN_LIST below_${layer})
        list(APPEND _bad "console_${layer} links ${lib}, which is not below it")
      endif()
    endforeach()
  endforeach()
  set(_failure "the console core's layers loop")
  set(_summary "console layers: core < cpu, ppu, sound < system")

elseif(PART STREQUAL "machine")
  # The home computer is a core below the shells: its host reaches them only
  # through interfaces of its own that the shells implement.
  set(_shells frontend debugtools console launcher)

  file(GLOB_RECURSE _files ${ROOT}/machine/*.h ${ROOT}/machine/*.cpp)
  included_folders(_includes "" ${_files})
  foreach(hit IN LISTS _includes)
    string(REPLACE "|" ";" hit "${hit}")
    list(GET hit 0 _file)
    list(GET hit 1 _folder)
    list(GET hit 2 _header)
    if(_folder IN_LIST _shells)
      list(APPEND _bad "${_file} includes ${_header}, of a shell above the machine")
    endif()
  endforeach()

  string(REPLACE "," ";" _links "${LINKS}")
  foreach(entry IN LISTS _links)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 _lib)
    list(GET entry 1 _linked)
    list(GET entry 2 _folder)
    string(REGEX REPLACE "/.*" "" _top "${_folder}")
    if(_top IN_LIST _shells)
      list(APPEND _bad "${_lib} links ${_linked} of ${_folder}, a shell above the machine")
    endif()
  endforeach()
  set(_failure "the home computer's core reaches up into a shell")
  set(_summary "machine layers: nothing under machine/ includes or links frontend, debugtools, console or launcher")

else()
  message(FATAL_ERROR "PART is console or machine")
endif()

if(_bad)
  string(REPLACE ";" "\n" _msg "${_bad}")
  message(FATAL_ERROR "${_failure}:\n${_msg}")
endif()
message(STATUS "${_summary}")
