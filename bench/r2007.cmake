# Release 2007 container: Reed-Solomon and decompression throughput, rebuild
# of the largest corpus file.
if(TARGET plotwright_dwg)
  plotwright_add_bench(r2007_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/dwg_r2007/r2007_bench.cpp
    DEPS plotwright_dwg)
endif()
