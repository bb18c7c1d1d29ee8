# What the two shared libraries show the outside world: their SONAME, which
# follows the project's major version, and their exported names. The linker
# version script hides every name the interface does not list, so a helper
# that forgets `static` or the hidden visibility still stays internal.
set(TOVARINE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/exports.map)
foreach(library tovarine-ostrevane tovarine-graphics)
  set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${TOVARINE_EXPORTS_MAP})
  target_link_options(${library} PRIVATE -Wl,--version-script=${TOVARINE_EXPORTS_MAP})
endforeach()

# The names an application links against, the same in a build tree that
# includes this project as in an installed one (find_package).
set_target_properties(tovarine-ostrevane PROPERTIES EXPORT_NAME ostrevane)
set_target_properties(tovarine-graphics PROPERTIES EXPORT_NAME graphics)
add_library(tovarine::ostrevane ALIAS tovarine-ostrevane)
add_library(tovarine::graphics ALIAS tovarine-graphics)
