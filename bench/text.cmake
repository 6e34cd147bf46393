# Text benchmark: single-line texts and multi-line texts in SHX and TrueType
# styles built in memory, prepared and exported to PDF.
if(TARGET plotwright_render)
  plotwright_add_bench(text_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/text/text_bench.cpp
                       DEPS plotwright_render)
endif()
