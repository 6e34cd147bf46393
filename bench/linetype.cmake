# Line-type patterns: dashing throughput, and a drawing of dashed polylines
# exported whole.
if(TARGET plotwright_render)
  plotwright_add_bench(linetype_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/linetype/linetype_bench.cpp
                       DEPS plotwright_render)
endif()
