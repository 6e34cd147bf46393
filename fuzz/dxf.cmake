# DXF reader fuzz targets: the group reader alone, and the whole load.
if(TARGET plotwright_dxf)
  plotwright_add_fuzzer(dxf_tokenizer SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dxf_tokenizer.cpp
    DEPS plotwright_dxf)
  plotwright_add_fuzzer(dxf_load SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dxf_load.cpp
    DEPS plotwright_dxf)
endif()
