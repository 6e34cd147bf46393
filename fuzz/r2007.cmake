# Release 2007 container fuzz targets: the Reed-Solomon decoder, the
# decompressor, and whole-file rebuilds (real corpus files replayed too).
if(TARGET plotwright_dwg)
  plotwright_add_fuzzer(dwg_rs_decode SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_rs_decode.cpp
    DEPS plotwright_dwg)
  plotwright_add_fuzzer(dwg_decompress2007 SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_decompress2007.cpp
    DEPS plotwright_dwg)
  set(r2007_inputs "")
  if(IS_DIRECTORY "${PLOTWRIGHT_CORPUS_DIR}/dwg/AC1021")
    set(r2007_inputs "${PLOTWRIGHT_CORPUS_DIR}/dwg/AC1021")
  endif()
  plotwright_add_fuzzer(dwg_r2007_container SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_r2007_container.cpp
    DEPS plotwright_dwg INPUTS ${r2007_inputs})
  foreach(target replay_dwg_r2007_container fuzz_dwg_r2007_container)
    if(TARGET ${target})
      target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/dwg)
    endif()
  endforeach()
endif()
