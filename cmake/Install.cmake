# cmake --install: both shared libraries, every public header, a pkg-config
# file for each library, the CMake package (find_package(tovarine-ostrevane)
# gives tovarine::ostrevane and tovarine::graphics), and the udev rule that
# lets a logged-in user open a pad. The virtual pad installs itself
# (tools/virtual-pad). Components: runtime, development, virtual_pad, one
# .deb package each (cmake/DebianPackages.cmake).
include(CMakePackageConfigHelpers)
set(TOVARINE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tovarine-ostrevane)
# udev reads /usr/lib/udev/rules.d and /usr/local/lib/udev/rules.d, never a
# multiarch directory, so the rule's place is not CMAKE_INSTALL_LIBDIR.
set(TOVARINE_INSTALL_UDEVRULESDIR lib/udev/rules.d CACHE STRING
  "Where the udev rule goes, below the prefix unless absolute")

install(TARGETS tovarine-ostrevane tovarine-graphics EXPORT tovarine-ostrevane-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tovarine ${PROJECT_SOURCE_DIR}/graphics/include/tovarine
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/graphics/licences/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovarine-graphics
  COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/udev/70-tovarine-pads.rules DESTINATION ${TOVARINE_INSTALL_UDEVRULESDIR}
  COMPONENT runtime)
# The trace's Wireshark dissector: wireshark -X lua_script:<this file> trace.pcap
install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/tovarine.lua
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tovarine-ostrevane/wireshark COMPONENT development)

install(EXPORT tovarine-ostrevane-targets NAMESPACE tovarine:: DESTINATION ${TOVARINE_INSTALL_CMAKEDIR}
  COMPONENT development)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tovarine-ostrevane-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tovarine-ostrevane-config.cmake
  ${PROJECT_BINARY_DIR}/tovarine-ostrevane-config-version.cmake
  DESTINATION ${TOVARINE_INSTALL_CMAKEDIR} COMPONENT development)

# A pkg-config file names absolute directories, and the prefix is known only
# when installing (cmake --install --prefix, or /usr when CPack stages a
# package), so each file is written then (cmake/WritePkgConfig.cmake).
foreach(library tovarine-ostrevane tovarine-graphics)
  set(pc ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc)
  install(CODE "
    set(TOVARINE_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/${library}.pc.in\")
    set(TOVARINE_PC_FILE \"${pc}\")
    set(TOVARINE_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(TOVARINE_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(TOVARINE_PC_VERSION \"${PROJECT_VERSION}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/WritePkgConfig.cmake\")"
    COMPONENT development)
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
