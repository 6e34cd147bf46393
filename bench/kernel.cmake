# Geometry kernel: curve generation throughput, box/matrix operations, lists.
plotwright_add_bench(kernel_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/kernel/kernel_bench.cpp
  DEPS plotwright_kernel)
