# Paged DWG container: page decompression throughput and the rebuild of the
# largest corpus file of each release.
if(TARGET plotwright_dwg)
  plotwright_add_bench(paged_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/paged/paged_bench.cpp
    DEPS plotwright_dwg)
endif()
