# DWG reader of releases 13 and later: the whole load (container, header,
# classes, object map, objects). Seeded from the corpus files of releases 13
# to 2000; the replay test runs over them too.
if(TARGET plotwright_dwg)
  set(dwg_inputs)
  foreach(tag AC1012 AC1014 AC1015)
    if(IS_DIRECTORY "${PLOTWRIGHT_CORPUS_DIR}/dwg/${tag}")
      list(APPEND dwg_inputs "${PLOTWRIGHT_CORPUS_DIR}/dwg/${tag}")
    endif()
  endforeach()
  plotwright_add_fuzzer(dwg_load SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_load.cpp
    DEPS plotwright_dwg INPUTS ${dwg_inputs})
endif()

# The complex-entity readers on built object data (release and reader chosen
# by the first two bytes).
if(TARGET plotwright_dwg)
  plotwright_add_fuzzer(dwg_complex_entities
    SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_complex_entities.cpp DEPS plotwright_dwg)
  # Its seed writer: built proxy records, and records taken from drawings
  # into a fuzz run's working corpus.
  if(PLOTWRIGHT_FUZZ)
    add_executable(dwg_complex_seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds/dwg_complex_seeds.cpp)
    target_include_directories(dwg_complex_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/dwg)
    target_link_libraries(dwg_complex_seeds PRIVATE plotwright_dwg)
    plotwright_warnings(dwg_complex_seeds)
  endif()
endif()
