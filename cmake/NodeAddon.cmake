# Builds tovarine-ostrevane.node with plain CMake, offline: node's own headers
# and nan from node_modules, the defines node-gyp would pass, and no link
# against libnode (the host provides every V8 and libuv symbol at load time).
find_program(NODE_EXECUTABLE node)
if(NOT NODE_EXECUTABLE)
  message(WARNING "node not found: the Node.js addon is not built")
  return()
endif()
execute_process(COMMAND ${NODE_EXECUTABLE} -p "require('path').resolve(process.execPath,'../../include/node')"
  OUTPUT_VARIABLE NODE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${NODE_EXECUTABLE} -p "require('path').dirname(require.resolve('nan/package.json'))"
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  OUTPUT_VARIABLE NAN_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE NAN_RESULT ERROR_QUIET)
if(NOT NAN_RESULT EQUAL 0 OR NOT EXISTS "${NAN_INCLUDE_DIR}/nan.h")
  message(WARNING "nan not found (run npm install): the Node.js addon is not built")
  return()
endif()

file(GLOB TOVARINE_ADDON_SOURCES CONFIGURE_DEPENDS src/tovarine-ostrevane-javascript/*.cpp)
add_library(tovarine-addon MODULE ${TOVARINE_ADDON_SOURCES}
  $<TARGET_OBJECTS:tovarine_device_objects>
  $<TARGET_OBJECTS:tovarine_graphics_objects>
  $<TARGET_OBJECTS:tovarine_graphics_enhanced_font_objects>
  $<TARGET_OBJECTS:tovarine_graphics_shaped_objects>)
target_include_directories(tovarine-addon SYSTEM PRIVATE ${NODE_INCLUDE_DIR} ${NAN_INCLUDE_DIR})
target_include_directories(tovarine-addon PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include
  ${CMAKE_CURRENT_SOURCE_DIR}/graphics/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(tovarine-addon PRIVATE BUILDING_NODE_EXTENSION USING_UV_SHARED=1
  USING_V8_SHARED=1 _LARGEFILE_SOURCE _FILE_OFFSET_BITS=64)
target_compile_options(tovarine-addon PRIVATE -Wno-cast-function-type -Wno-unused-parameter)
# libcrypto is loaded on first use (deferred_libcrypto.cpp), not linked.
target_include_directories(tovarine-addon SYSTEM PRIVATE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(tovarine-addon PRIVATE PkgConfig::UDEV ICU::uc Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(tovarine-addon PRIVATE ${TOVARINE_SHAPED_TEXT_LIBRARIES})
set_target_properties(tovarine-addon PROPERTIES PREFIX "" SUFFIX ".node" OUTPUT_NAME tovarine-ostrevane
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
