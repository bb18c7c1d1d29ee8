# cmake -DCOMMITTED=... -DFRESH=... -P check_current.cmake: fails, saying how
# to mend it, when the committed dissector is not what the catalogue gives.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not the dissector that the report catalogue gives (${FRESH}); "
    "update it with: cmake --build build --target tovarine-update-dissector")
endif()
