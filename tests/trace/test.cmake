# The trace tests, and the check that the committed Wireshark dissector is the
# one the report catalogue gives (tools/wireshark/CMakeLists.txt builds it).
target_link_libraries(${target} PRIVATE tovarine_device_static GTest::gtest_main tovarine_virtual_pad)
if(TARGET tovarine-dissector)
  add_test(NAME wireshark_dissector_current
    COMMAND ${CMAKE_COMMAND} -DCOMMITTED=${PROJECT_SOURCE_DIR}/tools/wireshark/tovarine.lua
      -DFRESH=${PROJECT_BINARY_DIR}/tools/wireshark/tovarine.lua
      -P ${PROJECT_SOURCE_DIR}/tools/wireshark/check_current.cmake)
endif()
# The committed dissector, which the writer's tests run tshark with.
target_compile_definitions(${target} PRIVATE TOVARINE_DISSECTOR="${PROJECT_SOURCE_DIR}/tools/wireshark/tovarine.lua")
