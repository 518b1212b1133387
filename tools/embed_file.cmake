# Writes a C++ source holding the file INPUT as the byte array SYMBOL of SIZE bytes (ROM images, the built-in program).
# A longer file is cut to SIZE; a shorter one is an error, so a bad ROM never builds silently.
file(SIZE "${INPUT}" actual)
if(actual LESS SIZE)
  message(FATAL_ERROR "${INPUT} holds ${actual} bytes, ${SIZE} needed")
endif()
file(READ "${INPUT}" hex LIMIT ${SIZE} HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "#include <cstdint>\nextern const uint8_t ${SYMBOL}[${SIZE}];\nconst uint8_t ${SYMBOL}[${SIZE}] = {\n${bytes}};\n")
