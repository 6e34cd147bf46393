# Picture decoders fuzz target: the same bytes through every decoder.
if(TARGET plotwright_platform)
  plotwright_add_fuzzer(image_decode SOURCE ${CMAKE_SOURCE_DIR}/fuzz/image_decode.cpp
    DEPS plotwright_platform)
endif()
