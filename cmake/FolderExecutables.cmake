# tovarine_folder_executables(PREFIX EXTRAS DEFAULT_LIBS...)
#
# Makes one executable PREFIX<name> from the .cpp files of every folder below
# the current source directory. A folder that holds a file named EXTRAS
# (test.cmake, bench.cmake) includes it to link what it needs, with the
# variables `target`, `name` and `dir` set; other folders link DEFAULT_LIBS
# and, when it exists, the virtual pad. Sets TOVARINE_FOLDER_NAMES in the
# caller to the names made.
function(tovarine_folder_executables prefix extras)
  set(names)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(name ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    set(target ${prefix}${name})
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    if(EXISTS ${dir}/${extras})
      include(${dir}/${extras})
    else()
      target_link_libraries(${target} PRIVATE ${ARGN})
      if(TARGET tovarine_virtual_pad)
        target_link_libraries(${target} PRIVATE tovarine_virtual_pad)
      endif()
    endif()
    list(APPEND names ${name})
  endforeach()
  set(TOVARINE_FOLDER_NAMES ${names} PARENT_SCOPE)
endfunction()
