# DXF group reader throughput over the corpus and a large generated drawing.
if(TARGET plotwright_dxf)
  plotwright_add_bench(dxf_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/dxf/tokenizer_bench.cpp
    DEPS plotwright_dxf)
endif()
