# Export benchmarks: a synthetic stream of polylines through the PDF writer, and a
# whole drawing of lines and arcs through the drawing image and the writer.
if(TARGET plotwright_render)
  plotwright_add_bench(render_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/render/pdf_export_bench.cpp
                       DEPS plotwright_render)
  plotwright_add_bench(drawing_export_bench
                       SOURCES ${CMAKE_SOURCE_DIR}/bench/render/drawing_export_bench.cpp
                       DEPS plotwright_render)
endif()
