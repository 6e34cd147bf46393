# SHX font reader fuzz target: bytes loaded as a font, then strings laid out.
if(TARGET plotwright_kernel)
  plotwright_add_fuzzer(shx_load SOURCE ${CMAKE_SOURCE_DIR}/fuzz/shx_load.cpp
    DEPS plotwright_kernel)
endif()
