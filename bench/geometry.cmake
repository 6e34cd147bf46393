# Curves, inserts and traversal: preparing a million mixed curves and a
# hundred thousand inserts of a 100-entity block, and walking them.
plotwright_add_bench(geometry_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/geometry/geometry_bench.cpp
  DEPS plotwright_model plotwright_kernel)
