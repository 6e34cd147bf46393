# Paged DWG container fuzz targets: the page decompressor alone, and the
# whole rebuild of a release 2004 to 2018 file with its data store.
if(TARGET plotwright_dwg)
  plotwright_add_fuzzer(dwg_decompress2004 SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_decompress2004.cpp
    DEPS plotwright_dwg)
  plotwright_add_fuzzer(dwg_paged_container SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_paged_container.cpp
    DEPS plotwright_dwg)
endif()
