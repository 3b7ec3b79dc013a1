# The title osprey carries: its configuration "CONF" and disk image "DISK".
# By default the project's demo title (frontend/demo); the build settings
# OSPREY_CONF and OSPREY_DISK take the user's own files.
# Sets OSPREY_CONF_FILE, OSPREY_DISK_FILE and OSPREY_TITLE_TARGETS.
set(OSPREY_CONF "" CACHE FILEPATH "The user's own title configuration (CONF text, code page 932; empty: the demo's)")
set(OSPREY_DISK "" CACHE FILEPATH "The user's own disk image (pds; empty: the demo disk)")

include(${CMAKE_SOURCE_DIR}/frontend/demo/DemoDisk.cmake)
set(OSPREY_TITLE_TARGETS osprey_demo_disk)
if(OSPREY_CONF)
  get_filename_component(OSPREY_CONF_FILE ${OSPREY_CONF} ABSOLUTE)
else()
  set(OSPREY_CONF_FILE ${OSPREY_DEMO_CONF_FILE})
endif()
if(OSPREY_DISK)
  get_filename_component(OSPREY_DISK_FILE ${OSPREY_DISK} ABSOLUTE)
else()
  set(OSPREY_DISK_FILE ${OSPREY_DEMO_DISK_FILE})
endif()
