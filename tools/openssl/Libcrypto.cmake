# OpenSSL::Crypto for every configuration: the system library natively; in
# the Windows build a static libcrypto compiled once from Debian's openssl
# source package and kept in a cache folder.
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING AND WIN32)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_cache_root "$ENV{XDG_CACHE_HOME}")
  else()
    set(_cache_root "$ENV{HOME}/.cache")
  endif()
  set(LIBCRYPTO_MINGW_CACHE "${_cache_root}/retro-collection" CACHE PATH
      "Folder that keeps the MinGW build of libcrypto between builds")
  set(_script ${CMAKE_CURRENT_LIST_DIR}/build-mingw-libcrypto.sh)
  file(SHA256 ${_script} _hash)
  string(SUBSTRING ${_hash} 0 12 _hash)
  set(_prefix ${LIBCRYPTO_MINGW_CACHE}/libcrypto-mingw-${_hash})
  if(NOT EXISTS ${_prefix}/lib/libcrypto.a)
    # A notice, and the script's progress passed straight through, so that a
    # configure run quiet about everything else still shows this step.
    message(NOTICE "Building libcrypto for MinGW into ${_prefix} (once; takes a few minutes)")
    execute_process(COMMAND bash ${_script} ${_prefix} RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "building libcrypto for MinGW failed (its messages are above)")
    endif()
  endif()
  add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
  set_target_properties(OpenSSL::Crypto PROPERTIES
    IMPORTED_LOCATION ${_prefix}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${_prefix}/include
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt")
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  set_target_properties(OpenSSL::Crypto PROPERTIES IMPORTED_GLOBAL TRUE)
endif()
