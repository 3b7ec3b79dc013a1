# The launcher's build settings, its portable logic library and its pictures.
# Included by launcher/ (Windows build) and by tests/launcher/ (both builds):
# the variables are set in each including folder, the targets made once.

set(HARRIER_HOME_PAGE "https://www.example.com/" CACHE STRING
    "The maker's home page, opened by the launcher's home-page button")
set(HARRIER_FAMILY_PAGE "https://www.example.org/lanternfall/" CACHE STRING
    "The product family's page, opened by the launcher's second web button")
set(HARRIER_UNINSTALL_KEY "Lanternfall" CACHE STRING
    "The installer's key name under SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall")
set(HARRIER_INSTALLER_WAIT_SECONDS 120 CACHE STRING
    "Seconds the launcher waits for the installer's window to appear")

set(HARRIER_SOURCE_DIR ${CMAKE_SOURCE_DIR}/launcher)
set(HARRIER_GENERATED_DIR ${CMAKE_BINARY_DIR}/launcher_generated)
set(HARRIER_ART_DIR ${HARRIER_GENERATED_DIR}/art)
set(HARRIER_BITMAP_IDS 101 337 338 339 340 341 342 343 344 345 346 347 348 349 350 351 352 353
    354 355 356 357 358 359 360 361 362 363 366 367)
set(HARRIER_ART_FILES ${HARRIER_ART_DIR}/harrier.ico)
foreach(id IN LISTS HARRIER_BITMAP_IDS)
  list(APPEND HARRIER_ART_FILES ${HARRIER_ART_DIR}/bmp${id}.bmp)
endforeach()
if(TARGET harrier_logic)
  return()
endif()

if(NOT HARRIER_INSTALLER_WAIT_SECONDS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "HARRIER_INSTALLER_WAIT_SECONDS must be a positive number of seconds")
endif()
foreach(v HARRIER_HOME_PAGE HARRIER_FAMILY_PAGE HARRIER_UNINSTALL_KEY)
  string(REPLACE "\\" "\\\\" _text "${${v}}")
  string(REPLACE "\"" "\\\"" ${v}_LITERAL "${_text}")
endforeach()
configure_file(${HARRIER_SOURCE_DIR}/config.h.in ${HARRIER_GENERATED_DIR}/launcher/config.h @ONLY)

add_library(harrier_logic STATIC ${HARRIER_SOURCE_DIR}/logic.cpp)
target_include_directories(harrier_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(harrier_logic PUBLIC project_options)

# Pictures: drawn by the generator with Debian's own Python and PIL and a
# Japanese font from Debian's font packages.
set(HARRIER_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with PIL for the launcher's pictures")
find_file(HARRIER_FONT NAMES ipag.ttf fonts-japanese-gothic.ttf
  PATHS /usr/share/fonts/opentype/ipafont-gothic /usr/share/fonts/truetype
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "Japanese font for the launcher's captions")
if(NOT HARRIER_FONT)
  message(FATAL_ERROR "no Japanese font for the launcher's pictures: install fonts-ipafont-gothic")
endif()

add_custom_command(OUTPUT ${HARRIER_ART_FILES}
  COMMAND ${HARRIER_PYTHON} ${HARRIER_SOURCE_DIR}/art/make_art.py
          --font ${HARRIER_FONT} --out ${HARRIER_ART_DIR}
  DEPENDS ${HARRIER_SOURCE_DIR}/art/make_art.py
  COMMENT "Drawing the launcher's pictures"
  VERBATIM)
add_custom_target(harrier_art DEPENDS ${HARRIER_ART_FILES})
