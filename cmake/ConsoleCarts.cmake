# add_console_cartridge(<out-var> NAME <name> SOURCE <file.s> CONFIG <file.cfg>
#                       HEADER <offset> [DEFINES <sym>...] [DEPENDS <file>...])
# Assembles one console cartridge image <name>.cart in the current binary
# folder with ca65/ld65 and writes its header checksum pair with cartsum.
# DEFINES are ca65 symbols (-D); DEPENDS are further inputs (included files).
# tools/asm (the SPC700 macros, spc700.inc) is on the include path.
# The image's path is returned in <out-var>.
include_guard(GLOBAL)

find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

function(add_console_cartridge out_var)
  cmake_parse_arguments(C "" "NAME;SOURCE;CONFIG;HEADER" "DEFINES;DEPENDS" ${ARGN})
  host_tool_path(cartsum _cartsum)
  set(_asm ${CMAKE_SOURCE_DIR}/tools/asm)
  set(_obj ${CMAKE_CURRENT_BINARY_DIR}/${C_NAME}.o)
  set(_raw ${CMAKE_CURRENT_BINARY_DIR}/${C_NAME}.raw)
  set(_img ${CMAKE_CURRENT_BINARY_DIR}/${C_NAME}.cart)
  get_filename_component(_src ${C_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(_cfg ${C_CONFIG} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(_dir ${_src} DIRECTORY)
  set(_defs)
  foreach(d IN LISTS C_DEFINES)
    list(APPEND _defs -D ${d})
  endforeach()
  add_custom_command(OUTPUT ${_img}
    COMMAND ${CA65} --cpu 65816 -I ${_dir} -I ${_asm} ${_defs} -o ${_obj} ${_src}
    COMMAND ${LD65} -C ${_cfg} -o ${_raw} ${_obj}
    COMMAND ${_cartsum} ${_raw} ${_img} ${C_HEADER}
    DEPENDS ${_src} ${_cfg} ${C_DEPENDS} ${_asm}/spc700.inc $<$<NOT:$<BOOL:${CMAKE_CROSSCOMPILING}>>:cartsum>
    COMMENT "Assembling the cartridge ${C_NAME}"
    VERBATIM)
  set(${out_var} ${_img} PARENT_SCOPE)
endfunction()
