# Shared helpers for the project's targets.

# Strict warnings, as errors, for the project's own code.
function(plotwright_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
  # GCC 12's optimiser reports false positives inside libstdc++'s string and vector code at
  # -O2/-O3 (restrict, stringop-overflow, array-bounds); keep them visible but not fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overflow
      -Wno-error=array-bounds -Wno-error=maybe-uninitialized -Wno-error=stringop-overread)
  endif()
endfunction()

# A static library of one module: plotwright_add_module(NAME SOURCES... [DEPS ...])
function(plotwright_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(plotwright_${name} STATIC ${ARG_SOURCES})
  target_include_directories(plotwright_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(plotwright_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  plotwright_warnings(plotwright_${name})
endfunction()

# A GoogleTest executable registered with CTest:
# plotwright_add_test(NAME SOURCES... DEPS ... [LABEL unit|corpus|gui])
function(plotwright_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PLOTWRIGHT_CORPUS_DIR="${PLOTWRIGHT_CORPUS_DIR}"
    PLOTWRIGHT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  plotwright_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()

# A module whose sources are every .cpp below its folder:
# plotwright_glob_module(NAME DEPS ... PRIVATE_DEPS ...)
function(plotwright_glob_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  plotwright_add_module(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
endfunction()

# A module's unit tests: every .cpp below the calling folder, one executable.
# plotwright_glob_tests(NAME DEPS ... [LABEL unit])
function(plotwright_glob_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  plotwright_add_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS} LABEL ${ARG_LABEL})
endfunction()

# A Google Benchmark executable: plotwright_add_bench(NAME SOURCES ... DEPS ...)
function(plotwright_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE PLOTWRIGHT_CORPUS_DIR="${PLOTWRIGHT_CORPUS_DIR}")
  plotwright_warnings(${name})
endfunction()
