# Hatch benchmark: a drawing of pattern hatches and dashed polylines built in
# memory, prepared (pattern generation) and exported to PDF.
if(TARGET plotwright_render)
  plotwright_add_bench(hatch_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/hatch/hatch_bench.cpp
                       DEPS plotwright_render)
endif()
