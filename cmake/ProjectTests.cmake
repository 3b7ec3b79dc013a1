# GoogleTest from Debian's sources, built by both configurations alike.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  message(FATAL_ERROR "GoogleTest sources not found: run tools/setup.sh")
endif()

if(BUILD_BENCHMARKS AND NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
endif()

# add_project_test(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One CTest entry per test program; under a cross build CTest runs it in Wine.
function(add_project_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gmock GTest::gtest_main project_options)
  add_test(NAME ${name} COMMAND ${name})
  set(_labels ${T_LABELS})
  if(CMAKE_CROSSCOMPILING)
    list(APPEND _labels wine)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  if(_labels)
    set_tests_properties(${name} PROPERTIES LABELS "${_labels}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# add_project_benchmark(name SOURCES ... [LIBS ...]): native builds only.
# A test runs each benchmark once and reports it in both machine-readable
# forms (JSON on the console, CSV to a file): the CSV reporter refuses a
# benchmark whose counters the first one of the program lacks.
function(add_project_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(BUILD_BENCHMARKS AND NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark project_options)
    add_test(NAME ${name}_reports
      COMMAND ${name} --benchmark_min_time=0 --benchmark_format=json
              --benchmark_out=${CMAKE_CURRENT_BINARY_DIR}/${name}.csv --benchmark_out_format=csv)
    set_tests_properties(${name}_reports PROPERTIES LABELS "bench")
  endif()
endfunction()
