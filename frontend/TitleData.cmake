# The title osprey carries: its configuration "CONF" and disk image "DISK".
# By default the project's demo disk (frontend/demo, once it is there; until
# then a stand-in: the disk that boots the whole-machine test); the build
# settings OSPREY_CONF and OSPREY_DISK take the user's own files.
# Sets OSPREY_CONF_FILE, OSPREY_DISK_FILE and OSPREY_TITLE_TARGETS.
set(OSPREY_CONF "" CACHE FILEPATH "The user's own title configuration (CONF text, code page 932; empty: the demo's)")
set(OSPREY_DISK "" CACHE FILEPATH "The user's own disk image (pds; empty: the demo disk)")

set(OSPREY_TITLE_TARGETS)
if(EXISTS ${CMAKE_SOURCE_DIR}/frontend/demo/DemoDisk.cmake)
  include(${CMAKE_SOURCE_DIR}/frontend/demo/DemoDisk.cmake)
  set(_conf ${OSPREY_DEMO_CONF_FILE})
  set(_disk ${OSPREY_DEMO_DISK_FILE})
  list(APPEND OSPREY_TITLE_TARGETS osprey_demo_disk)
else()
  find_program(Z80ASM_PROGRAM z80asm REQUIRED)
  host_tool_path(pdsmake _pdsmake)
  set(_src ${CMAKE_SOURCE_DIR}/frontend/standin)
  set(_out ${CMAKE_BINARY_DIR}/frontend/standin)
  set(_conf ${_out}/title.conf)
  set(_disk ${_out}/standin.pds)
  add_custom_command(OUTPUT ${_disk}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND ${Z80ASM_PROGRAM} -i ${CMAKE_SOURCE_DIR}/tests/machine/disk/boot/boot_disk.asm -o ${_out}/boot_disk.bin
    COMMAND ${CMAKE_COMMAND} -E copy ${_src}/disk.txt.in ${_out}/disk.txt
    COMMAND ${_pdsmake} ${_out}/disk.txt ${_disk}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/machine/disk/boot/boot_disk.asm ${_src}/disk.txt.in
    COMMENT "Making the stand-in title disk"
    VERBATIM)
  # The configuration's text is kept in UTF-8; the title reads code page 932.
  add_custom_command(OUTPUT ${_conf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND iconv -f UTF-8 -t CP932 -o ${_conf} ${_src}/title.conf
    DEPENDS ${_src}/title.conf
    VERBATIM)
  add_custom_target(osprey_standin_disk DEPENDS ${_disk} ${_conf})
  list(APPEND OSPREY_TITLE_TARGETS osprey_standin_disk)
endif()

if(OSPREY_CONF)
  get_filename_component(OSPREY_CONF_FILE ${OSPREY_CONF} ABSOLUTE)
else()
  set(OSPREY_CONF_FILE ${_conf})
endif()
if(OSPREY_DISK)
  get_filename_component(OSPREY_DISK_FILE ${OSPREY_DISK} ABSOLUTE)
else()
  set(OSPREY_DISK_FILE ${_disk})
endif()
