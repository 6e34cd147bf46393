# DWG loads: time and objects per second of the largest corpus file of each
# release (dwg_load_bench), and the peak memory of each load in a process of
# its own (dwg_load_memory). Both skip with a message when the corpus is
# missing.
if(TARGET plotwright_dwg)
  plotwright_add_bench(dwg_load_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/dwg_load/dwg_load_bench.cpp
    DEPS plotwright_dwg)
  target_include_directories(dwg_load_bench PRIVATE ${CMAKE_SOURCE_DIR})
  add_executable(dwg_load_memory ${CMAKE_SOURCE_DIR}/bench/dwg_load/dwg_load_memory.cpp)
  target_link_libraries(dwg_load_memory PRIVATE plotwright_dwg)
  target_include_directories(dwg_load_memory PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(dwg_load_memory PRIVATE
    PLOTWRIGHT_CORPUS_DIR="${PLOTWRIGHT_CORPUS_DIR}")
  plotwright_warnings(dwg_load_memory)
endif()
