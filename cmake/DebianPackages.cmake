# cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr (so that
# GNUInstallDirs picks Debian's multiarch library directory) makes three
# packages: the runtime libraries with the udev rule, the development files,
# and the virtual pad. The runtime package's maintainer scripts reload the
# udev rules so that a pad already plugged in gets the rule's permissions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovarine-ostrevane)
set(CPACK_PACKAGE_VENDOR Tovarine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Linux SDK for USB signature pads")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development virtual_pad)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tovarine Ostrevane developers <packages@tovarine-ostrevane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SOURCE tovarine-ostrevane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A program built against 2.2.75 runs with any later 2.x (same SONAME).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
# CPack has no Multi-Arch field: added to the library packages afterwards.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/MultiArch.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtovarine-ostrevane${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Ostrevane Native library and graphics library for USB signature pads
The device library finds, opens and drives signature pads through hidraw;
the graphics library draws bitmaps and text for their displays. Includes the
udev rule that gives the logged-in user access to the pads.")
# The ldconfig trigger: the libraries sit in the multiarch folder, for which
# CPack adds no ldconfig call.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm
  ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtovarine-ostrevane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Development files of the signature pad libraries
Headers, pkg-config files (tovarine-ostrevane, tovarine-graphics) and the CMake
package (find_package(tovarine-ostrevane)).")

set(CPACK_DEBIAN_VIRTUAL_PAD_PACKAGE_NAME tovarine-virtual-pad)
set(CPACK_DEBIAN_VIRTUAL_PAD_PACKAGE_SECTION devel)
# The launcher loads umockdev's preload library by name, which no ELF
# dependency shows.
set(CPACK_DEBIAN_VIRTUAL_PAD_PACKAGE_DEPENDS umockdev)
set(CPACK_DEBIAN_VIRTUAL_PAD_DESCRIPTION "Signature pad modelled in software
Runs any program against virtual pads through the real Linux driver (umockdev):
tovarine-virtual-pad --pads 1 -- node my-app.js")

# Each package's copyright file and changelog (and the launcher's manual
# page), compressed as Debian wants: gzip -9n, no name or time inside.
set(TOVARINE_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
string(TIMESTAMP TOVARINE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
set(TOVARINE_MAINTAINER ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${TOVARINE_DEBIAN_DIR}/changelog @ONLY)
foreach(file changelog tovarine-virtual-pad.1)
  if(file STREQUAL "changelog")
    set(source ${TOVARINE_DEBIAN_DIR}/changelog)
  else()
    set(source ${CMAKE_CURRENT_LIST_DIR}/debian/${file})
  endif()
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${TOVARINE_DEBIAN_DIR}/${file}.gz)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_CURRENT_LIST_DIR}/debian/tovarine-virtual-pad.1)
foreach(component runtime development virtual_pad)
  string(TOUPPER ${component} COMPONENT)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${TOVARINE_DEBIAN_DIR}/changelog.gz
    DESTINATION ${doc} COMPONENT ${component})
endforeach()
install(FILES ${TOVARINE_DEBIAN_DIR}/tovarine-virtual-pad.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT virtual_pad)
include(CPack)
