# Drawing database: name lookups, handle assignment and the load passes on a
# drawing of 1,000,000 entities across 10,000 layers.
plotwright_add_bench(model_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/model/model_bench.cpp
  DEPS plotwright_model plotwright_kernel)
