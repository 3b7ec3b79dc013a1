# Warnings and sanitizers shared by every target of the project.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wno-unused-parameter)

# GCC 12's interprocedural mod/ref and pure/const analyses together take a void
# function that writes only through std::array's operator[] (a const_cast
# inside the library) for one without side effects, and drop its calls: the
# battery-RAM mapping vanished in -O2 builds. Keep both analyses off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-ipa-modref> $<$<COMPILE_LANGUAGE:CXX>:-fno-ipa-pure-const>)
endif()

if(ENABLE_SANITIZERS AND NOT WIN32)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Windows headers: keep min/max macros out of the C++ library.
  target_compile_definitions(project_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
endif()

# Portable core library: no platform header may be included (checked by a test).
function(add_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC project_options)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# A host tool: built natively; in a cross build the native tree's copy is used.
# Sets <name>_EXECUTABLE in the parent scope either way.
function(host_tool_path name out)
  if(CMAKE_CROSSCOMPILING)
    if(NOT HOST_TOOLS_DIR)
      message(FATAL_ERROR "cross build needs -DHOST_TOOLS_DIR=<native build>/bin for ${name}")
    endif()
    set(${out} ${HOST_TOOLS_DIR}/${name} PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:${name}> PARENT_SCOPE)
  endif()
endfunction()
