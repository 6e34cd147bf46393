# SHX fonts: laying out and measuring a million characters in the default font.
plotwright_add_bench(shx_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/shx/shx_bench.cpp
  DEPS plotwright_kernel)
