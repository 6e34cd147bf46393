# Plot-style table reader: arbitrary bytes as a .ctb/.stb file.
if(TARGET plotwright_render)
  plotwright_add_fuzzer(plot_style SOURCE ${CMAKE_SOURCE_DIR}/fuzz/plot_style_load.cpp
    DEPS plotwright_render)
endif()
