# The whole console, headless, as a user starts it
add_test(NAME launcher_headless_runs
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/launcher_run.sh $<TARGET_FILE:tevro> ${TEVRO_SHARED_DIR}/roms
          $<IF:$<BOOL:${TEVRO_ROM_DIR}>,real,placeholders>)
