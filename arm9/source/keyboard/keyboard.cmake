# Links the touch keyboard data (made by tools/make_keyboard.py) into `emulator`:
# each data file becomes a generated source holding its array.
set(KEYBOARD_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(item "keyboard.raw:keyboard_Tiles:uint8_t:10816:0"
             "keyboard.pal:keyboard_Palette:uint16_t:16:0"
             "keyboard.map:keyboard_Map:uint16_t:1024:0"
             "keyboard.lit:keyboard_Map_Latched:uint16_t:512:0"
             "keyboard.hit:keyboard_Hit:uint8_t:512:0"
             "keyboard.hit:keyboard_Hit_Shift:uint8_t:512:512")
  string(REPLACE ":" ";" parts "${item}")
  list(GET parts 0 file)
  list(GET parts 1 symbol)
  list(GET parts 2 type)
  list(GET parts 3 count)
  list(GET parts 4 offset)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${KEYBOARD_DIR}/${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -DTYPE=${type} -DCOUNT=${count} -DOFFSET=${offset} -P ${PROJECT_SOURCE_DIR}/tools/embed_data.cmake
    DEPENDS ${KEYBOARD_DIR}/${file} ${PROJECT_SOURCE_DIR}/tools/embed_data.cmake
    COMMENT "Embedding ${file} as ${symbol}")
  target_sources(emulator PRIVATE ${out})
endforeach()
