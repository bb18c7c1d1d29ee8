# The parameter tests share the protocol tests' fixture: a virtual pad opened
# through the real driver with the debug log on.
target_sources(${target} PRIVATE ${dir}/../protocol/pad_fixture.cpp)
target_link_libraries(${target} PRIVATE tovarine_device_static GTest::gtest_main tovarine_virtual_pad)
