# The graphics tests need only the graphics library: its functions and all ten fonts,
# and a C file that calls them as a C program does.
target_sources(${target} PRIVATE ${dir}/c_callers.c)
target_link_libraries(${target} PRIVATE tovarine_graphics_objects tovarine_graphics_enhanced_font_objects
  tovarine_graphics_plain_font_objects tovarine_graphics_shaped_objects GTest::gtest_main)
