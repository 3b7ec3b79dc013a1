# Where the home-computer's BOOT comes from: the project's own ROM set,
# assembled by machine/pc88/rom, unless OSPREY_BOOT names the user's file.

set(OSPREY_BOOT "" CACHE FILEPATH "A BOOT file (100,352-byte ROM set) to use instead of the project's own")
set(PROJECT_BOOT_FILE ${CMAKE_BINARY_DIR}/machine/pc88/rom/boot.bin)
if(OSPREY_BOOT)
  get_filename_component(OSPREY_BOOT_FILE "${OSPREY_BOOT}" ABSOLUTE)
else()
  set(OSPREY_BOOT_FILE ${PROJECT_BOOT_FILE})
endif()
