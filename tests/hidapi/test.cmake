# hidapi (its hidraw backend) as a third-party client of the virtual pad,
# beside the device library reading the same pad.
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
target_sources(${target} PRIVATE ${dir}/hidapi_client.c)
target_link_libraries(${target} PRIVATE tovarine_device_static tovarine_virtual_pad PkgConfig::HIDAPI
  GTest::gtest_main)
