# The AES-128 key and the 32-bit mask of the home-computer program's BINARY
# resources: build settings shared by the program (generated header) and the
# packer (its command line).
include_guard(GLOBAL)

set(OSPREY_RESOURCE_KEY "5c17d2e03fa1b6094e8d72c5a03b1f6e" CACHE STRING
    "AES-128 key of osprey's BINARY resources (32 hexadecimal digits)")
set(OSPREY_RESOURCE_MASK "0x5a2c7e41" CACHE STRING
    "32-bit mask of the first word of osprey's BINARY resources (0x and hexadecimal digits)")

if(NOT OSPREY_RESOURCE_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "OSPREY_RESOURCE_KEY must be 32 hexadecimal digits")
endif()
string(LENGTH "${OSPREY_RESOURCE_KEY}" _key_len)
if(NOT _key_len EQUAL 32)
  message(FATAL_ERROR "OSPREY_RESOURCE_KEY must be 32 hexadecimal digits")
endif()
if(NOT OSPREY_RESOURCE_MASK MATCHES "^0[xX][0-9a-fA-F]([0-9a-fA-F]?)([0-9a-fA-F]?)([0-9a-fA-F]?)([0-9a-fA-F]?)([0-9a-fA-F]?)([0-9a-fA-F]?)([0-9a-fA-F]?)$")
  message(FATAL_ERROR "OSPREY_RESOURCE_MASK must be 0x and 1 to 8 hexadecimal digits")
endif()
