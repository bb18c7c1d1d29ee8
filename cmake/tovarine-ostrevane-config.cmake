# find_package(tovarine-ostrevane): the imported targets tovarine::ostrevane
# (the device library; its headers include the graphics library's) and
# tovarine::graphics.
include("${CMAKE_CURRENT_LIST_DIR}/tovarine-ostrevane-targets.cmake")
