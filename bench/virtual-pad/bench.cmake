# The virtual pad's control socket. Included by bench/CMakeLists.txt with
# `target` naming the benchmark executable.
if(NOT TARGET tovarine_virtual_pad)
  message(STATUS "${target}: no virtual pad (umockdev missing), not built by default")
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  return()
endif()
target_link_libraries(${target} PRIVATE tovarine_virtual_pad benchmark::benchmark_main)
