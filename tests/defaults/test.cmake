# Shares the protocol tests' pad fixture (a pad opened through the real
# driver with the debug log on).
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/protocol/pad_fixture.cpp)
target_link_libraries(${target} PRIVATE tovarine_device_static tovarine_virtual_pad GTest::gtest_main)
