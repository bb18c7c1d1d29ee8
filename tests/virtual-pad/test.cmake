# The virtual pad is tested from the outside with plain libudev and hidraw
# calls, without the device library.
target_link_libraries(${target} PRIVATE tovarine_virtual_pad PkgConfig::UDEV GTest::gtest_main)
target_compile_definitions(${target} PRIVATE
  TOVARINE_VIRTUAL_PAD_LAUNCHER="$<TARGET_FILE:tovarine-virtual-pad>"
  TOVARINE_VIRTUAL_PAD_CLIENT_JS="${CMAKE_SOURCE_DIR}/tools/virtual-pad/client.js"
  TOVARINE_VIRTUAL_PAD_BIN="${CMAKE_SOURCE_DIR}/tools/virtual-pad/bin/tovarine-virtual-pad.js")
add_dependencies(${target} tovarine-virtual-pad)
