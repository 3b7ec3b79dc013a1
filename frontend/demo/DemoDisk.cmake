# STARFALL, the home-computer demo title: its disk image ("DISK") and title
# configuration ("CONF"), built by frontend/demo (target osprey_demo_disk).
# A list includes this to learn OSPREY_DEMO_DISK_FILE and
# OSPREY_DEMO_CONF_FILE; the folder is added once, into a fixed binary folder.
set(OSPREY_DEMO_DIR ${CMAKE_BINARY_DIR}/frontend/demo)
set(OSPREY_DEMO_DISK_FILE ${OSPREY_DEMO_DIR}/starfall.pds)
set(OSPREY_DEMO_CONF_FILE ${OSPREY_DEMO_DIR}/starfall.conf)
if(NOT TARGET osprey_demo_disk)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${OSPREY_DEMO_DIR})
endif()
