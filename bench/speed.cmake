# Whole conversions at scale: a drawing of 200,000 lines, a mixed drawing of
# 100,000 lines with arcs, circles, texts and polylines, and a folder of 200
# small drawings converted one at a time and two at a time. The drawings are
# written by bench/speed/speed_drawings.cpp; make_speed_drawings writes them to
# a folder for timing plotwright-cli itself (bench/speed/measure.sh).
add_executable(make_speed_drawings ${CMAKE_SOURCE_DIR}/bench/speed/make_speed_drawings.cpp
                                   ${CMAKE_SOURCE_DIR}/bench/speed/speed_drawings.cpp)
plotwright_warnings(make_speed_drawings)
if(TARGET plotwright_cli)
  plotwright_add_bench(speed_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/speed/speed_bench.cpp
                       ${CMAKE_SOURCE_DIR}/bench/speed/speed_drawings.cpp DEPS plotwright_cli)
endif()
