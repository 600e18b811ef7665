# Writes the bytes of INPUT into OUTPUT as a C++ source that defines
#   extern "C" const unsigned char fw_embedded_res[];
#   extern "C" const unsigned long fw_embedded_res_size;
# Run with: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed_bytes.cmake
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_bytes.cmake needs -DINPUT=<file> and -DOUTPUT=<file.cpp>")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
math(EXPR size "${hex_length} / 2")

set(lines "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," chunk "${chunk}")
  string(APPEND lines "    ${chunk}\n")
  math(EXPR offset "${offset} + 32")
endwhile()

file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "extern \"C\" const unsigned char fw_embedded_res[] = {\n${lines}};\n"
  "extern \"C\" const unsigned long fw_embedded_res_size = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
