# Writes a C++ source that defines one char array holding a text file byte
# for byte, so the built-in text and the file never drift apart.
# usage: cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAMESPACE=NS -DSYMBOL=NAME -P embed_text.cmake
file(READ "${INPUT}" text)
# A raw string ends at its delimiter; a text holding it cannot be embedded
# this way, and a quiet cut would register half a script.
set(delimiter "vz_embed")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter )${delimiter}\"")
endif()
get_filename_component(input_name "${INPUT}" NAME)
set(source "// Generated at build time from ${input_name}; edit that file instead.\n")
string(APPEND source "namespace ${NAMESPACE} {\n")
string(APPEND source "extern const char ${SYMBOL}[];\n")
string(APPEND source "const char ${SYMBOL}[] = R\"${delimiter}(${text})${delimiter}\";\n")
string(APPEND source "}  // namespace ${NAMESPACE}\n")
# Rewriting an unchanged file would rebuild everything that links it.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
