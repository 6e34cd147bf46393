# Proxy-graphics fuzz target: bytes handed straight to the interpreter.
if(TARGET plotwright_dxf)
  plotwright_add_fuzzer(proxy_graphics SOURCE ${CMAKE_SOURCE_DIR}/fuzz/proxy_graphics.cpp
    DEPS plotwright_dxf)
endif()
