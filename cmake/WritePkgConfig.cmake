# Run by cmake --install (cmake/Install.cmake): writes TOVARINE_PC_FILE from
# TOVARINE_PC_TEMPLATE for the prefix being installed to. Directories below
# the prefix are written relative to ${prefix}, as pkg-config files do.
set(TOVARINE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${TOVARINE_PC_${dir}}")
    set(TOVARINE_PC_${dir} "\${prefix}/${TOVARINE_PC_${dir}}")
  endif()
endforeach()
configure_file("${TOVARINE_PC_TEMPLATE}" "${TOVARINE_PC_FILE}" @ONLY)
