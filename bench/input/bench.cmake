# The input benchmarks and the preload that takes umockdev out of read() and
# poll() for their --direct_read runs. Included by bench/CMakeLists.txt with
# `target` naming the benchmark executable.
if(NOT TARGET tovarine_virtual_pad)
  message(STATUS "${target}: no virtual pad (umockdev missing), not built by default")
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  return()
endif()
add_library(tovarine_bench_input_preload SHARED ${CMAKE_CURRENT_LIST_DIR}/preload/direct_read.cpp)
target_link_libraries(tovarine_bench_input_preload PRIVATE ${CMAKE_DL_LIBS})
target_link_libraries(${target} PRIVATE tovarine_device_static benchmark::benchmark tovarine_virtual_pad ${CMAKE_DL_LIBS})
target_compile_definitions(${target} PRIVATE
  TOVARINE_BENCH_DIRECT_READ_PRELOAD="$<TARGET_FILE:tovarine_bench_input_preload>")
add_dependencies(${target} tovarine_bench_input_preload)
