# Export benchmarks: a synthetic drawing of many polylines through the PDF writer.
if(TARGET plotwright_render)
  plotwright_add_bench(render_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/render/pdf_export_bench.cpp
                       DEPS plotwright_render)
endif()
