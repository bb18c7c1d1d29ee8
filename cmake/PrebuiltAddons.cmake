# The npm package's prebuilt binaries (scripts/pack.sh puts them into
# prebuilds/<platform>-<arch>/): one addon per Node ABI, node.abi<N>.node,
# and the virtual pad's launcher with its preload library. They must load on
# any x86-64 Linux with glibc 2.34 or later, whatever else it has installed:
# - libstdc++ is linked in, since a till's may be older than the one they
#   were built with (libgcc_s, whose unwinder must match the host's glibc,
#   stays shared);
# - ICU's common library is linked in with a data package that holds only the
#   converter alias table: the addon converts UTF-8 only, and the algorithmic
#   converters (UTF-8/16/32, ASCII, Latin-1) and the bidi properties need no
#   other data. No libicuuc.so.<version> is then needed by name;
# - libcrypto is not linked: the host node's own answers (deferred_libcrypto.cpp);
# - only libc, libm, libgcc_s, libudev (and umockdev's and GLib's libraries
#   and zlib for the launcher) are needed,
#   by their stable names; every other symbol stays local; all are stripped.
# Every addon shares the device and graphics objects; only the thin binding
# is compiled once per ABI.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(TOVARINE_PREBUILT_ARCH x64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(TOVARINE_PREBUILT_ARCH arm64)
else()
  set(TOVARINE_PREBUILT_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(TOVARINE_PREBUILT_DIR ${CMAKE_BINARY_DIR}/prebuilds/linux-${TOVARINE_PREBUILT_ARCH})

# ---- ICU, linked in with its converter alias table only ----------------------
find_library(TOVARINE_ICUUC_ARCHIVE NAMES libicuuc.a)
find_library(TOVARINE_ICUDATA_ARCHIVE NAMES libicudata.a)
find_program(TOVARINE_ICUPKG icupkg PATHS /usr/sbin /usr/local/sbin)
find_program(TOVARINE_GENCCODE genccode PATHS /usr/sbin /usr/local/sbin)
foreach(needed TOVARINE_ICUUC_ARCHIVE TOVARINE_ICUDATA_ARCHIVE TOVARINE_ICUPKG TOVARINE_GENCCODE)
  if(NOT ${needed})
    message(FATAL_ERROR "The prebuilt addons need ICU's static archives (libicu-dev) and its data tools "
      "(icu-devtools): ${needed} not found")
  endif()
endforeach()
string(REGEX MATCH "^[0-9]+" TOVARINE_ICU_MAJOR "${ICU_VERSION}")
set(TOVARINE_ICU_DATA_C ${CMAKE_BINARY_DIR}/icu-data/icudt${TOVARINE_ICU_MAJOR}_dat.c)
add_custom_command(OUTPUT ${TOVARINE_ICU_DATA_C}
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${TOVARINE_ICUDATA_ARCHIVE} -DAR=${CMAKE_AR} -DOBJCOPY=${CMAKE_OBJCOPY}
    -DICUPKG=${TOVARINE_ICUPKG} -DGENCCODE=${TOVARINE_GENCCODE} -DICU_MAJOR=${TOVARINE_ICU_MAJOR}
    -DDATA_ITEMS=cnvalias.icu -DOUTPUT=${TOVARINE_ICU_DATA_C} -P ${CMAKE_CURRENT_LIST_DIR}/SmallIcuData.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/SmallIcuData.cmake ${TOVARINE_ICUDATA_ARCHIVE}
  COMMENT "ICU data with the converter alias table only")
add_library(tovarine_prebuilt_icu_objects OBJECT ${TOVARINE_ICU_DATA_C}
  ${PROJECT_SOURCE_DIR}/src/tovarine-prebuilt/icu_libc_stand_ins.c)
# What the static libstdc++ needs of glibc newer than 2.34 (arc4random).
add_library(tovarine_prebuilt_glibc_objects OBJECT ${PROJECT_SOURCE_DIR}/src/tovarine-prebuilt/glibc_2_34_stand_ins.c)
set_target_properties(tovarine_prebuilt_icu_objects tovarine_prebuilt_glibc_objects PROPERTIES
  C_VISIBILITY_PRESET hidden)

# ---- one addon per Node ABI --------------------------------------------------
set(TOVARINE_ADDON_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/addon-exports.map)
set(TOVARINE_PORTABLE_LINK_OPTIONS -static-libstdc++ -s)
set(TOVARINE_PREBUILT_TARGETS "")
foreach(include_dir IN LISTS TOVARINE_PREBUILT_NODE_INCLUDE_DIRS)
  get_filename_component(include_dir "${include_dir}" ABSOLUTE)
  tovarine_node_abi("${include_dir}" abi major)
  if(NOT abi)
    message(FATAL_ERROR "${include_dir}/node_version.h gives no NODE_MODULE_VERSION")
  endif()
  set(target tovarine-addon-abi${abi})
  tovarine_add_node_addon(${target} "${include_dir}" ${TOVARINE_ICUUC_ARCHIVE})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:tovarine_prebuilt_icu_objects>
    $<TARGET_OBJECTS:tovarine_prebuilt_glibc_objects>)
  target_include_directories(${target} SYSTEM PRIVATE ${ICU_INCLUDE_DIRS})
  target_link_options(${target} PRIVATE ${TOVARINE_PORTABLE_LINK_OPTIONS} -Wl,--exclude-libs,ALL
    -Wl,--version-script=${TOVARINE_ADDON_EXPORTS_MAP})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME node.abi${abi} LIBRARY_OUTPUT_DIRECTORY ${TOVARINE_PREBUILT_DIR}
    LINK_DEPENDS ${TOVARINE_ADDON_EXPORTS_MAP})
  list(APPEND TOVARINE_PREBUILT_TARGETS ${target})
endforeach()

# ---- the virtual pad ---------------------------------------------------------
if(TARGET tovarine-virtual-pad)
  target_sources(tovarine-virtual-pad PRIVATE $<TARGET_OBJECTS:tovarine_prebuilt_glibc_objects>)
  target_link_options(tovarine-virtual-pad PRIVATE ${TOVARINE_PORTABLE_LINK_OPTIONS})
  target_link_options(tovarine-virtual-pad-preload PRIVATE -s)
  # The launcher looks for its preload library beside itself first.
  add_custom_target(tovarine-prebuilt-virtual-pad
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tovarine-virtual-pad> $<TARGET_FILE:tovarine-virtual-pad-preload>
      ${TOVARINE_PREBUILT_DIR}/
    DEPENDS tovarine-virtual-pad tovarine-virtual-pad-preload)
  list(APPEND TOVARINE_PREBUILT_TARGETS tovarine-prebuilt-virtual-pad)
else()
  message(FATAL_ERROR "The prebuilt binaries include the virtual pad, which needs umockdev (libumockdev-dev)")
endif()
add_custom_target(tovarine-prebuilds DEPENDS ${TOVARINE_PREBUILT_TARGETS})
