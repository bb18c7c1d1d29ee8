# The graphics tests need only the graphics library: its functions and all ten fonts.
target_link_libraries(${target} PRIVATE tovarine_graphics_objects tovarine_graphics_enhanced_font_objects
  tovarine_graphics_plain_font_objects GTest::gtest_main)
