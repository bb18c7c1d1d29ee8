# The public headers compile as strict C and C++, and the shared libraries
# export only the interface's names.
foreach(language c cxx)
  if(language STREQUAL "c")
    set(source ${dir}/headers.c)
  else()
    set(source ${dir}/headers_cxx.cc)
  endif()
  add_library(tovarine_header_check_${language} OBJECT ${source})
  target_include_directories(tovarine_header_check_${language} PRIVATE ${PROJECT_SOURCE_DIR}/include
    ${PROJECT_SOURCE_DIR}/graphics/include)
  target_compile_options(tovarine_header_check_${language} PRIVATE -pedantic -Werror)
endforeach()
set_target_properties(tovarine_header_check_c PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
add_dependencies(${target} tovarine_header_check_c tovarine_header_check_cxx tovarine-ostrevane tovarine-graphics)
target_link_libraries(${target} PRIVATE GTest::gtest_main)
target_compile_definitions(${target} PRIVATE
  TOVARINE_DEVICE_LIBRARY="$<TARGET_FILE:tovarine-ostrevane>"
  TOVARINE_GRAPHICS_LIBRARY="$<TARGET_FILE:tovarine-graphics>")
