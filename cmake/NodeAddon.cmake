# Builds tovarine-ostrevane.node with plain CMake, offline: node's own headers
# and nan from node_modules, the defines node-gyp would pass, and no link
# against libnode (the host provides every V8 and libuv symbol at load time).
#
# TOVARINE_NODE_INCLUDE_DIR points the build at other headers than those of
# the node on PATH, e.g. Electron's (their include/node folder): the addon is
# then built for that runtime's ABI.
find_program(NODE_EXECUTABLE node)
set(TOVARINE_NODE_INCLUDE_DIR "$ENV{TOVARINE_NODE_INCLUDE_DIR}" CACHE PATH
  "Node (or Electron) headers to build the addon against; default: those of the node on PATH")
if(NOT TOVARINE_NODE_INCLUDE_DIR AND NODE_EXECUTABLE)
  execute_process(COMMAND ${NODE_EXECUTABLE} -p "require('path').resolve(process.execPath,'../../include/node')"
    OUTPUT_VARIABLE TOVARINE_NODE_DEFAULT_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT NODE_EXECUTABLE)
  message(WARNING "node not found: the Node.js addon is not built")
  return()
endif()
execute_process(COMMAND ${NODE_EXECUTABLE} -p "require('path').dirname(require.resolve('nan/package.json'))"
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  OUTPUT_VARIABLE NAN_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE NAN_RESULT ERROR_QUIET)
if(NOT NAN_RESULT EQUAL 0 OR NOT EXISTS "${NAN_INCLUDE_DIR}/nan.h")
  message(WARNING "nan not found (run npm install): the Node.js addon is not built")
  return()
endif()

file(GLOB TOVARINE_ADDON_SOURCES CONFIGURE_DEPENDS src/tovarine-ostrevane-javascript/*.cpp)

# tovarine_node_abi(INCLUDE_DIR ABI MAJOR): the NODE_MODULE_VERSION and the
# major version the headers in INCLUDE_DIR are for.
function(tovarine_node_abi include_dir abi_variable major_variable)
  file(STRINGS "${include_dir}/node_version.h" lines REGEX "^#define NODE_(MODULE|MAJOR)_VERSION [0-9]+")
  foreach(line IN LISTS lines)
    if(line MATCHES "NODE_MODULE_VERSION ([0-9]+)")
      set(${abi_variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(line MATCHES "NODE_MAJOR_VERSION ([0-9]+)")
      set(${major_variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# tovarine_add_node_addon(TARGET NODE_INCLUDE_DIR LIBRARY...): the addon
# for the node whose headers are in NODE_INCLUDE_DIR, with the device and
# graphics objects built once for every addon, linked with LIBRARY... (how
# ICU is linked is the caller's choice).
function(tovarine_add_node_addon target node_include_dir)
  tovarine_node_abi("${node_include_dir}" abi major)
  add_library(${target} MODULE ${TOVARINE_ADDON_SOURCES}
    $<TARGET_OBJECTS:tovarine_device_objects>
    $<TARGET_OBJECTS:tovarine_graphics_objects>
    $<TARGET_OBJECTS:tovarine_graphics_enhanced_font_objects>
    $<TARGET_OBJECTS:tovarine_graphics_shaped_objects>)
  target_include_directories(${target} SYSTEM PRIVATE ${node_include_dir} ${NAN_INCLUDE_DIR})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include
    ${CMAKE_CURRENT_SOURCE_DIR}/graphics/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PRIVATE BUILDING_NODE_EXTENSION USING_UV_SHARED=1
    USING_V8_SHARED=1 _LARGEFILE_SOURCE _FILE_OFFSET_BITS=64)
  target_compile_options(${target} PRIVATE -Wno-cast-function-type -Wno-unused-parameter)
  # V8's headers need C++20 from Node 23 on.
  if(major GREATER_EQUAL 23)
    set_target_properties(${target} PROPERTIES CXX_STANDARD 20)
  endif()
  # libcrypto is not linked: the host node's own is used (deferred_libcrypto.cpp).
  target_include_directories(${target} SYSTEM PRIVATE ${OPENSSL_INCLUDE_DIR})
  # What the graphics objects need (FreeType and the like) comes along; ICU
  # and OpenSSL never do: ICU as the caller says, OpenSSL from the host node.
  target_link_libraries(${target} PRIVATE PkgConfig::UDEV ${ARGN} Threads::Threads ${CMAKE_DL_LIBS}
    "$<FILTER:$<TARGET_PROPERTY:tovarine_graphics_objects,INTERFACE_LINK_LIBRARIES>,EXCLUDE,^(ICU|OpenSSL)::>"
    ${TOVARINE_SHAPED_TEXT_LIBRARIES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".node")
endfunction()

if(TOVARINE_BUILD_ADDON)
  if(TOVARINE_NODE_INCLUDE_DIR)
    set(TOVARINE_ADDON_NODE_INCLUDE_DIR ${TOVARINE_NODE_INCLUDE_DIR})
  else()
    set(TOVARINE_ADDON_NODE_INCLUDE_DIR ${TOVARINE_NODE_DEFAULT_INCLUDE_DIR})
  endif()
  tovarine_add_node_addon(tovarine-addon ${TOVARINE_ADDON_NODE_INCLUDE_DIR} ICU::uc)
  set_target_properties(tovarine-addon PROPERTIES OUTPUT_NAME tovarine-ostrevane
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
