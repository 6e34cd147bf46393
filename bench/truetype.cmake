# TrueType glyphs: extraction of new glyphs, layout of cached ones, fallback faces.
plotwright_add_bench(truetype_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/truetype/truetype_bench.cpp
  DEPS plotwright_kernel)
