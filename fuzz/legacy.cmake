# Legacy DWG reader (byte-record files of release 12 and earlier); the replay
# test also runs over the legacy files of the corpus when it is present.
if(TARGET plotwright_dwg)
  set(legacy_inputs)
  foreach(tag AC1.40 AC2.10 AC1003 AC1004 AC1006 AC1009)
    if(IS_DIRECTORY "${PLOTWRIGHT_CORPUS_DIR}/dwg/${tag}")
      list(APPEND legacy_inputs "${PLOTWRIGHT_CORPUS_DIR}/dwg/${tag}")
    endif()
  endforeach()
  plotwright_add_fuzzer(dwg_legacy SOURCE ${CMAKE_SOURCE_DIR}/fuzz/dwg_legacy.cpp
    DEPS plotwright_dwg INPUTS ${legacy_inputs})
endif()
