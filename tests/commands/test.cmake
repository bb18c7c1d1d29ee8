# The command tests open their pad with the protocol tests' fixture.
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../protocol/pad_fixture.cpp)
target_link_libraries(${target} PRIVATE tovarine_device_static GTest::gtest_main tovarine_virtual_pad)
